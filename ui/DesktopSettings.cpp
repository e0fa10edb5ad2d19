// SPDX-License-Identifier: MIT
// The rules of the desktop's settings, and the core's current ones.
#include "ui/DesktopSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ui/Font.h"

namespace {

// Turns what the desktop reports into decisions the core acts on: colour scheme, text scale,
// pointer, and the title bar's clicks, buttons and font. The rule functions work from their
// arguments alone; an absent or unusable value gives a default, or for the font a refusal. Two
// variables hold the settings last reported and the window system's own scheme. The setter of
// either stores its part and then works out the system colours from both, so the two can arrive in
// any order.
TDesktopSettings gSettings;
std::optional<TSystemColors> gNative;

// Folds Text alone, so Lower must be given in lower case. The cast to unsigned char is needed
// because std::tolower is undefined for negative values other than EOF.
bool ContainsFolded(std::string_view Text, std::string_view Lower) {
  std::string folded(Text);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded.find(Lower) != std::string::npos;
}

// An unknown or empty name gives nullopt, which is not the same as None: TitleActionOf replaces
// the first by its default for the click and keeps the second.
std::optional<TTitleAction> ParseTitleAction(std::string_view Name) {
  // GNOME's maximise along one axis is still the maximise the frame has.
  if (Name == "toggle-maximize" || Name == "toggle-maximize-horizontally" ||
      Name == "toggle-maximize-vertically")
    return TTitleAction::ToggleMaximize;
  if (Name == "minimize") return TTitleAction::Minimize;
  if (Name == "lower") return TTitleAction::Lower;
  if (Name == "menu") return TTitleAction::Menu;
  // Shading is no state this frame has: as none.
  if (Name == "none" || Name == "toggle-shade") return TTitleAction::None;
  return std::nullopt;
}

std::optional<TTitleButton> ParseButton(std::string_view Name) {
  if (Name == "close") return TTitleButton::Close;
  if (Name == "maximize") return TTitleButton::Maximize;
  if (Name == "minimize") return TTitleButton::Minimize;
  return std::nullopt;
}

// One side's names, comma-separated, those already on either side left out.
void ParseSide(std::string_view Side, std::vector<TTitleButton>& Out, TButtonLayout& Seen) {
  while (!Side.empty()) {
    const std::size_t comma = Side.find(',');
    std::string_view name = Side.substr(0, comma);
    // Side moves on before the name is judged, so the continue below cannot loop on one name. The
    // empty name between two commas matches no button and is skipped.
    Side = comma == std::string_view::npos ? std::string_view{} : Side.substr(comma + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    const std::optional<TTitleButton> b = ParseButton(name);
    if (!b) continue;
    const auto has = [&](const std::vector<TTitleButton>& v) {
      return std::find(v.begin(), v.end(), *b) != v.end();
    };
    // Out is itself one of Seen's two lists, so a button pushed here is found by the next check:
    // "close,close" adds one Close.
    if (!has(Seen.Left) && !has(Seen.Right)) Out.push_back(*b);
  }
}

}  // namespace

bool WantsHighContrast(const TDesktopSettings& Settings) {
  // A preference of false does not settle it: the theme's name is still looked at.
  if (Settings.HighContrast.value_or(false)) return true;
  // GNOME's HighContrast and HighContrastInverse, and themes named the other way round.
  return ContainsFolded(Settings.ThemeName, "highcontrast") ||
         ContainsFolded(Settings.ThemeName, "contrasthigh");
}

TSystemColors HighContrastSystemColors() {
  constexpr TRGB white = MakeRGB(255, 255, 255), black = MakeRGB(0, 0, 0);
  TSystemColors c;
  for (int i : {COLOR_WINDOW_INDEX, COLOR_BTNFACE_INDEX, COLOR_INACTIVECAPTION_INDEX,
                COLOR_CAPTIONTEXT_INDEX, COLOR_3DLIGHT_INDEX, COLOR_INFOBK_INDEX})
    c.Set(i, white);
  // The bevel in black on the white face: a raised button and a sunken one stay told apart by
  // which side the inner ring darkens.
  for (int i : {COLOR_ACTIVECAPTION_INDEX, COLOR_WINDOWFRAME_INDEX, COLOR_WINDOWTEXT_INDEX,
                COLOR_BTNSHADOW_INDEX, COLOR_BTNTEXT_INDEX, COLOR_INACTIVECAPTIONTEXT_INDEX,
                COLOR_BTNHIGHLIGHT_INDEX, COLOR_3DDKSHADOW_INDEX, COLOR_INFOTEXT_INDEX})
    c.Set(i, black);
  // Dimmed text still 10:1 on the face.
  c.Set(COLOR_GRAYTEXT_INDEX, MakeRGB(64, 64, 64));
  return c;
}

TSystemColors SchemeFor(const TDesktopSettings& Settings,
                        const std::optional<TSystemColors>& Native) {
  // The native scheme wins even where the settings ask for high contrast.
  if (Native) return *Native;
  return WantsHighContrast(Settings) ? HighContrastSystemColors() : TSystemColors::Classic();
}

double TextScaleOf(const TDesktopSettings& Settings) {
  const double s = Settings.TextScale.value_or(1.0);
  // A scale out of range counts as none and is not clamped: 3.5 gives 1, not 3.
  return std::isfinite(s) && s >= 0.5 && s <= 3.0 ? s : 1.0;
}

TCursorChoice CursorOf(const TDesktopSettings& Settings) {
  constexpr int kLargest = 512;  // no theme has a larger pointer; beyond it is no size
  const auto size = [](int S) { return S > 0 && S <= kLargest ? S : 0; };
  TCursorChoice c;
  // Theme and size fall back separately, so a desktop theme can go with the environment's size. A
  // desktop size of 600 is over the limit and counts as unset.
  c.Theme = !Settings.CursorTheme.empty() ? Settings.CursorTheme : Settings.EnvironmentCursorTheme;
  c.Size =
      size(Settings.CursorSize) ? size(Settings.CursorSize) : size(Settings.EnvironmentCursorSize);
  return c;
}

TTitleAction TitleActionOf(const TDesktopSettings& Settings, TTitleClick Click) {
  switch (Click) {
    case TTitleClick::Double:
      return ParseTitleAction(Settings.DoubleClickTitle).value_or(TTitleAction::ToggleMaximize);
    case TTitleClick::Middle:
      return ParseTitleAction(Settings.MiddleClickTitle).value_or(TTitleAction::None);
    case TTitleClick::Right:
      break;
  }
  return ParseTitleAction(Settings.RightClickTitle).value_or(TTitleAction::Menu);
}

TButtonLayout ButtonLayoutOf(const TDesktopSettings& Settings) {
  const std::string_view text = Settings.ButtonLayout;
  const std::size_t colon = text.find(':');
  // Only a missing colon brings the default. A lone ":" is a layout with no buttons at all.
  if (colon == std::string_view::npos)
    return {{}, {TTitleButton::Minimize, TTitleButton::Maximize, TTitleButton::Close}};
  TButtonLayout layout;
  // The left side goes first, so a button named on both sides stays on the left:
  // "close:minimize,close" gives Close on the left and Minimize on the right.
  ParseSide(text.substr(0, colon), layout.Left, layout);
  ParseSide(text.substr(colon + 1), layout.Right, layout);
  return layout;
}

// Splits the description into words and reads it from the end: the size, then style words up to
// the first word that is none, and what remains is the family. "Cantarell Bold 11" at 96 pixels
// per inch gives Cantarell, fsBold and a height of -15, from 11 * 96 / 72 = 14.67.
bool TitleFontOf(const TDesktopSettings& Settings, int PixelsPerInch, TFont& Font) {
  std::vector<std::string_view> words;
  for (std::string_view rest = Settings.TitleFont; !rest.empty();) {
    const std::size_t space = rest.find_first_of(" ,");
    if (std::string_view w = rest.substr(0, space); !w.empty()) words.push_back(w);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  if (words.size() < 2 || PixelsPerInch <= 0) return false;
  char* end = nullptr;
  // Copied because strtod needs a terminated string, which a view into the description is not.
  const std::string size(words.back());
  const double points = std::strtod(size.c_str(), &end);
  // The whole word must be a number, so "11px" is refused.
  if (end != size.c_str() + size.size() || !std::isfinite(points) || points <= 0 || points > 1000)
    return false;
  words.pop_back();
  // The style words after the family, as the description gives them.
  TFontStyles style = 0;
  while (!words.empty()) {
    std::string w(words.back());
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "bold" || w == "semi-bold" || w == "ultra-bold" || w == "heavy" || w == "black") {
      style |= fsBold;
    } else if (w == "italic" || w == "oblique") {
      style |= fsItalic;
    } else if (w != "regular" && w != "normal" && w != "medium" && w != "light" &&
               w != "condensed") {
      // Stopping here keeps a style word that is part of the family: "Black Ops One 12" loses none
      // of its three words.
      break;
    }
    words.pop_back();
  }
  // Style words and a size alone, as in "Bold 11", name no family.
  if (words.empty()) return false;
  std::string family(words.front());
  for (std::size_t i = 1; i < words.size(); ++i) {
    family += ' ';
    family += words[i];
  }
  // Font is first written here, after the last refusal, so a false return leaves it untouched. Its
  // charset and colour stay as they were.
  Font.Name = family;
  Font.Style = style;
  Font.Height = -static_cast<int>(std::lround(points * PixelsPerInch / 72.0));
  return true;
}

const TDesktopSettings& DesktopSettings() {
  return gSettings;
}

void SetDesktopSettings(const TDesktopSettings& Settings) {
  gSettings = Settings;
  SetSystemColors(SchemeFor(gSettings, gNative));
}

void SetNativeSystemColors(const std::optional<TSystemColors>& Native) {
  gNative = Native;
  SetSystemColors(SchemeFor(gSettings, gNative));
}

// The settings are cleared first because the call below works out the colours from them.
void ResetDesktopSettings() {
  gSettings = {};
  SetNativeSystemColors(std::nullopt);
}
