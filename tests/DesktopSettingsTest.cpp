// SPDX-License-Identifier: MIT
// The desktop's settings: the rules of what each does, and through the application as a window
// system reports them, at start and changed: high contrast recolours everything but the line,
// the text scale lays the form out as the matching density does.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "tests/support/PlottedLine.h"
#include "ui/DesktopSettings.h"
#include "ui/Font.h"
#include "ui/WindowEvents.h"

namespace {

// WCAG's contrast ratio of two colours.
double Luminance(TRGB C) {
  // Turns an sRGB channel into linear light. Values up to 10 take the straight part (10 / 255 =
  // 0.0392), the rest the power curve: 240 gives about 0.87.
  auto channel = [](std::uint8_t V) {
    const double s = V / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so white has luminance 1 and black 0.
  return 0.2126 * channel(GetRValue(C)) + 0.7152 * channel(GetGValue(C)) +
         0.0722 * channel(GetBValue(C));
}
double Contrast(TRGB A, TRGB B) {
  // Ordering the two luminances makes the ratio the same whichever colour comes first. The 0.05
  // keeps black from dividing by zero: black and white give 1.05 / 0.05 = 21.
  const double a = Luminance(A), b = Luminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Sets the preference alone, so what a test sees change comes from high contrast and no other
// setting.
TDesktopSettings HighContrast() {
  TDesktopSettings s;
  s.HighContrast = true;
  return s;
}

TEST(DesktopRules, HighContrastFromThePreferenceOrTheThemesName) {
  struct TCase {
    std::optional<bool> Preference;
    std::string Theme;
    bool Wanted;
  };
  // Either source is enough, and the theme's name matches in any case of letters. The last row
  // needs the explicit length of 13 (4 + 1 + 8), since a plain literal would end at the NUL; with
  // the NUL inside, the name must not match.
  const std::vector<TCase> cases = {
      {std::nullopt, "", false},
      {true, "", true},
      {false, "Adwaita", false},
      {std::nullopt, "HighContrast", true},
      {std::nullopt, "HighContrastInverse", true},
      {false, "highcontrast", true},  // a theme says so even where the preference does not
      {std::nullopt, "ContrastHigh", true},
      {std::nullopt, "Adwaita-dark", false},
      {std::nullopt, std::string("High\0Contrast", 13), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Theme);
    TDesktopSettings s;
    s.HighContrast = c.Preference;
    s.ThemeName = c.Theme;
    EXPECT_EQ(WantsHighContrast(s), c.Wanted);
    // With no scheme of the window system's own, the answer can only be one of two: the high
    // contrast colours or the classic ones.
    EXPECT_EQ(SchemeFor(s, std::nullopt),
              c.Wanted ? HighContrastSystemColors() : TSystemColors::Classic());
  }
  // The window system's own scheme wins over both: its user chose it there.
  TSystemColors native;
  // One unusual colour is enough to tell this scheme from both built-in ones, and the settings
  // passed with it ask for high contrast, so the two really compete.
  native.Set(COLOR_BTNFACE_INDEX, MakeRGB(1, 2, 3));
  EXPECT_EQ(SchemeFor(HighContrast(), native), native);
}

TEST(DesktopRules, TheHighContrastSchemeIsLightWithBlackTextAtLeastSevenToOne) {
  const TSystemColors c = HighContrastSystemColors();
  EXPECT_GT(Luminance(c[COLOR_BTNFACE_INDEX]), 0.5) << "the black line needs a light face";
  EXPECT_EQ(c[COLOR_BTNTEXT_INDEX], MakeRGB(0, 0, 0));
  // Each pair is a background and what is drawn on it. Grey text is held to the same ratio as
  // normal text, and so are the edges, which are all that sets the button off from a face of the
  // same colour.
  const std::vector<std::pair<int, int>> pairs = {
      {COLOR_BTNFACE_INDEX, COLOR_BTNTEXT_INDEX},
      {COLOR_BTNFACE_INDEX, COLOR_GRAYTEXT_INDEX},
      {COLOR_WINDOW_INDEX, COLOR_WINDOWTEXT_INDEX},
      {COLOR_ACTIVECAPTION_INDEX, COLOR_CAPTIONTEXT_INDEX},
      {COLOR_INACTIVECAPTION_INDEX, COLOR_INACTIVECAPTIONTEXT_INDEX},
      {COLOR_BTNFACE_INDEX, COLOR_BTNSHADOW_INDEX},  // the button's edge
      {COLOR_BTNFACE_INDEX, COLOR_WINDOWFRAME_INDEX},
  };
  for (auto [back, fore] : pairs) {
    SCOPED_TRACE(std::to_string(back) + " / " + std::to_string(fore));
    // On a white background of luminance 1, 7 to 1 leaves the other colour at most 1.05 / 7 - 0.05
    // = 0.1.
    EXPECT_GE(Contrast(c[back], c[fore]), 7.0);
  }
}

TEST(DesktopRules, TextScaleCursorAndTitleBarFromWhatIsSetElseTheDefaults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The range is 0.5 to 3 with both ends included. A value outside it is dropped for 1, not moved
  // to the nearest end: 0.4 gives 1, not 0.5. NaN is dropped as well, though it fails every
  // ordered comparison.
  for (auto [given, taken] : std::vector<std::pair<std::optional<double>, double>>{
           {std::nullopt, 1}, {1.25, 1.25}, {0.5, 0.5}, {3, 3}, {0.4, 1}, {3.5, 1}, {nan, 1}}) {
    TDesktopSettings s;
    s.TextScale = given;
    EXPECT_EQ(TextScaleOf(s), taken) << given.value_or(-1);
  }

  // The same settings are filled in step by step, so each expectation builds on the values set
  // before it: nothing, then the environment's, then the desktop's own, which win.
  TDesktopSettings s;
  EXPECT_EQ(CursorOf(s), (TCursorChoice{"", 0}));
  s.EnvironmentCursorTheme = "DMZ-White", s.EnvironmentCursorSize = 32;
  EXPECT_EQ(CursorOf(s), (TCursorChoice{"DMZ-White", 32}));
  s.CursorTheme = "Adwaita", s.CursorSize = 48;
  EXPECT_EQ(CursorOf(s), (TCursorChoice{"Adwaita", 48}));
  s.CursorSize = 100000;  // no size: the environment's
  // Theme and size fall back separately: the desktop's theme stays while its unusable size gives
  // way to the environment's 32.
  EXPECT_EQ(CursorOf(s), (TCursorChoice{"Adwaita", 32}));

  using A = TTitleAction;
  using C = TTitleClick;
  // With nothing set, each kind of click has its own default.
  TDesktopSettings none;
  EXPECT_EQ(TitleActionOf(none, C::Double), A::ToggleMaximize);
  EXPECT_EQ(TitleActionOf(none, C::Middle), A::None);
  EXPECT_EQ(TitleActionOf(none, C::Right), A::Menu);
  // Names are matched exactly, so "Minimize" is unknown and gets the double click's default, as
  // the empty name does. "toggle-shade" differs: it is known and does nothing, so it must not fall
  // back to maximizing.
  const std::vector<std::pair<std::string, A>> actions = {
      {"toggle-maximize", A::ToggleMaximize},
      {"toggle-maximize-vertically", A::ToggleMaximize},
      {"minimize", A::Minimize},
      {"lower", A::Lower},
      {"menu", A::Menu},
      {"none", A::None},
      {"toggle-shade", A::None},
      {"Minimize", A::ToggleMaximize},
      {"", A::ToggleMaximize},
  };
  for (const auto& [name, action] : actions) {
    TDesktopSettings t;
    t.DoubleClickTitle = name;
    EXPECT_EQ(TitleActionOf(t, C::Double), action) << name;
  }
}

TEST(DesktopRules, ButtonLayoutSidesAndOrder) {
  using B = TTitleButton;
  struct TCase {
    std::string Layout;
    TButtonLayout Expected;
  };
  // The colon parts the left side from the right. Names that are no button here are skipped and
  // spaces around a name are ignored. A button named twice stays where it came first, so
  // "close:close,minimize" leaves only minimize on the right. An empty string gives the default
  // layout, but a lone colon is a valid layout with no buttons.
  const std::vector<TCase> cases = {
      {"", {{}, {B::Minimize, B::Maximize, B::Close}}},
      {"close,minimize,maximize:", {{B::Close, B::Minimize, B::Maximize}, {}}},
      {"appmenu:minimize,maximize,close", {{}, {B::Minimize, B::Maximize, B::Close}}},
      {":close", {{}, {B::Close}}},
      {"close:close,minimize", {{B::Close}, {B::Minimize}}},  // each button once
      {"icon, close ,spacer:menu,,maximize", {{B::Close}, {B::Maximize}}},
      {"close,minimize", {{}, {B::Minimize, B::Maximize, B::Close}}},  // no colon: no layout
      {":", {{}, {}}},
  };
  for (const TCase& c : cases) {
    TDesktopSettings s;
    s.ButtonLayout = c.Layout;
    EXPECT_EQ(ButtonLayoutOf(s), c.Expected) << c.Layout;
  }
}

TEST(DesktopRules, TheTitleFontFromItsDescription) {
  // Name, Style and Height are what the font must hold afterwards. Where Taken is false they are a
  // new TFont's own values, which shows that a refused description changes nothing.
  struct TCase {
    std::string Description;
    int PixelsPerInch;
    bool Taken;
    std::string Name;
    TFontStyles Style;
    int Height;
  };
  // Points become pixels as size * density / 72, rounded and negated: 11 at 96 is 14.67, so -15,
  // and 10 at 192 is 26.67, so -27. Style words are read off the end of the family, semi-bold
  // counting as bold, and a comma after the family is dropped.
  const std::vector<TCase> cases = {
      {"Cantarell Bold 11", 96, true, "Cantarell", fsBold, -15},
      {"DejaVu Sans 10", 192, true, "DejaVu Sans", 0, -27},
      {"Noto Sans Semi-Bold Italic 9.5", 96, true, "Noto Sans", fsBold | fsItalic, -13},
      {"Sans, 12", 96, true, "Sans", 0, -16},
      {"Cantarell Bold", 96, false, "MS Sans Serif", 0, -11},  // no size
      {"11", 96, false, "MS Sans Serif", 0, -11},              // no family
      {"Bold 11", 96, false, "MS Sans Serif", 0, -11},
      {"Cantarell -3", 96, false, "MS Sans Serif", 0, -11},
      {"Cantarell 11pt", 96, false, "MS Sans Serif", 0, -11},
      {"", 96, false, "MS Sans Serif", 0, -11},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    TDesktopSettings s;
    s.TitleFont = c.Description;
    // Made anew for each row, or a refused description would be compared with the font the row
    // before left behind.
    TFont font;
    EXPECT_EQ(TitleFontOf(s, c.PixelsPerInch, font), c.Taken);
    EXPECT_EQ(font.Name, c.Name);
    EXPECT_EQ(font.Style, c.Style);
    EXPECT_EQ(font.Height, c.Height);
  }
}

TEST(SystemColours, AreAValueThatAsksNoWindowSystem) {
  headless::Reset();
  // Without this the last check would prove nothing: a connection that was already there would
  // look like one made by the colour lookups.
  ASSERT_FALSE(WindowSystemConnected());
  EXPECT_EQ(ColorToRGB(clBtnFace), MakeRGB(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clRed), MakeRGB(255, 0, 0));
  // The low bits hold the index into the table. 30 and 200 must both give black, the second
  // without reading past the table's end.
  EXPECT_EQ(ColorToRGB(clSystemColor | 30), 0u) << "an index with no colour is black";
  EXPECT_EQ(TSystemColors::Classic().ToRGB(clSystemColor | 200), 0u) << "beyond the table";
  EXPECT_FALSE(WindowSystemConnected());
}

class Desktop : public HeadlessApp {
 protected:
  void SetUp() override {
    ButtonLine();  // computed on an application of its own, before this one starts
    HeadlessApp::SetUp();
  }
  // A snapshot to compare whole layouts with. PixelsPerInch is left out on purpose of the
  // comparison: a form with text scale 1.25 at 96 dpi can then equal one at 120 dpi.
  std::vector<int> Layout() {
    std::vector<int> v{Form1->TextHeight, Form1->Font()->Height, Form1->Left,
                       Form1->Top,        Form1->Width,          Form1->Height};
    // Four numbers per control in the order of Controls(), so a change in that order would also
    // make two snapshots differ.
    for (const TControl* c : Form1->Controls())
      v.insert(v.end(), {c->Left, c->Top, c->Width, c->Height});
    return v;
  }
};

TEST_F(Desktop, HighContrastRecoloursTheFaceAndTheButtonNotTheLineAndBackAgain) {
  headless::Click(*Form1->Button1);
  // The line has to be there first, or finding no black pixels later would not show that it was
  // erased.
  ASSERT_EQ(BlackPixels(), ButtonLine());
  const int rescalings = FormWindow().Rescalings;
  const std::vector<int> layout = Layout();

  events::DesktopSettingsChanged(HighContrast());
  // A change of colours is counted as a rescaling of the window even though the layout stays the
  // same.
  EXPECT_EQ(FormWindow().Rescalings, rescalings + 1);
  EXPECT_EQ(Layout(), layout) << "colours alone lay nothing out anew";
  EXPECT_TRUE(BlackPixels().empty()) << "erased as a resize erases";
  EXPECT_EQ(FormWindow().Background, MakeRGB(255, 255, 255));
  const headless::TPainted button = headless::Paint(*Form1->Button1);
  EXPECT_EQ(button.At(button.Width / 2, 2), MakeRGB(255, 255, 255)) << "the face";
  EXPECT_EQ(button.At(0, 0), MakeRGB(0, 0, 0)) << "the edge";
  // Stops the test here, since reading Texts[0] of an empty list is undefined.
  ASSERT_FALSE(button.Texts.empty());
  EXPECT_EQ(button.Texts[0].Color, MakeRGB(0, 0, 0));
  headless::Click(*Form1->Button1);
  EXPECT_EQ(BlackPixels(), ButtonLine()) << "the line is pure black on the light face";

  // The same settings again change nothing; a dark style changes no system colour.
  events::DesktopSettingsChanged(HighContrast());
  TDesktopSettings dark = HighContrast();
  // These settings differ from the last ones but resolve to the same colours. The count and the
  // line still standing show that it is the resolved colours that decide whether the form is
  // redone.
  dark.ColorScheme = 1;
  events::DesktopSettingsChanged(dark);
  EXPECT_EQ(FormWindow().Rescalings, rescalings + 1);
  EXPECT_EQ(BlackPixels(), ButtonLine());

  // Default settings ask for nothing, so the classic colours return: the face is 240 grey again
  // and the button's corner white where high contrast made it black.
  events::DesktopSettingsChanged({});
  EXPECT_EQ(FormWindow().Rescalings, rescalings + 2);
  EXPECT_EQ(FormWindow().Background, MakeRGB(240, 240, 240));
  EXPECT_EQ(headless::Paint(*Form1->Button1).At(0, 0), MakeRGB(255, 255, 255));
  EXPECT_TRUE(headless::ErrorBoxes().empty());
}

// A window system's own scheme (Win32's, changed while the program runs) recolours as high
// contrast does, and wins over what the desktop's settings ask.
TEST_F(Desktop, TheWindowSystemsOwnSchemeChangedRecoloursAndWins) {
  headless::Click(*Form1->Button1);
  const int rescalings = FormWindow().Rescalings;
  // Classic in all but the face, so the yellow background below can only come from this scheme.
  TSystemColors native = TSystemColors::Classic();
  native.Set(COLOR_BTNFACE_INDEX, MakeRGB(255, 255, 0));
  events::SystemColorsChanged(native);
  EXPECT_EQ(FormWindow().Rescalings, rescalings + 1);
  EXPECT_EQ(FormWindow().Background, MakeRGB(255, 255, 0));
  EXPECT_TRUE(BlackPixels().empty());
  // Neither event may count: the first brings the scheme already in use, and the second asks for
  // high contrast, which loses to the window system's own scheme.
  events::SystemColorsChanged(native);
  events::DesktopSettingsChanged(HighContrast());
  EXPECT_EQ(FormWindow().Rescalings, rescalings + 1) << "nothing changed its colours";
  EXPECT_EQ(ColorToRGB(clBtnFace), MakeRGB(255, 255, 0));
  headless::Click(*Form1->Button1);
  EXPECT_EQ(BlackPixels(), ButtonLine());
}

// Text scale 1.25 at 96 dpi is 120 dpi for the font: the form and button follow the text heights
// exactly as at 120 dpi, on a window system in device pixels and on one in logical pixels alike;
// the line stays the same pixels.
TEST_F(Desktop, TextScaleLaysTheFormOutAsTheMatchingDensity) {
  for (bool logical : {false, true}) {
    SCOPED_TRACE(logical ? "logical pixels" : "device pixels");
    // The fixture has already started the application, and the density must be in place before a
    // form is made, so it is stopped, reset and started again.
    Stop();
    headless::Reset();
    headless::SetScreenSize(2560, 1600);
    headless::SetPixelsPerInch(120);
    Start();
    // The reference is taken in device pixels in both rounds, as logical pixels are switched on
    // only after the next reset. The screen is large enough that the work area does not shrink the
    // form.
    const std::vector<int> at120 = Layout();
    Stop();
    headless::Reset();
    // The reset also put the density back to 96, so the screen's size has to be given again for
    // the second start.
    headless::SetScreenSize(2560, 1600);
    headless::SetScalesFormSize(logical);
    Start();
    const std::vector<int> loaded = Layout();
    headless::Click(*Form1->Button1);

    TDesktopSettings larger;
    larger.TextScale = 1.25;
    events::DesktopSettingsChanged(larger);
    EXPECT_EQ(Layout(), at120);
    EXPECT_EQ(Form1->PixelsPerInch, 96) << "the screen's density is still the screen's";
    EXPECT_EQ(FormWindow().ClientWidth, Form1->Width);
    EXPECT_TRUE(BlackPixels().empty());
    headless::Click(*Form1->Button1);
    EXPECT_EQ(BlackPixels(), ButtonLine());

    // A density change keeps the factor: 144 dpi's font is made for 180.
    headless::ChangeDensity(*Form1, 144);
    // 144 * 1.25 = 180, and -11 * 180 / 96 = -20.6 rounds to -21. Were the factor lost, the height
    // would be -17.
    EXPECT_EQ(Form1->Font()->Height, -21);
    headless::ChangeDensity(*Form1, 96);
    // The factor must survive the way back too, giving the scaled layout and not the loaded one.
    EXPECT_EQ(Layout(), at120);

    events::DesktopSettingsChanged({});
    EXPECT_EQ(Layout(), loaded) << "back to the layout as loaded, exactly";
  }
}

// Settings reported while the window system connects, before any form: taken, nothing laid out
// then, and the forms made afterwards are made in them.
TEST_F(Desktop, SettingsReportedBeforeTheFormAreWhatItIsMadeIn) {
  Stop();
  headless::Reset();
  headless::SetScreenSize(2560, 1600);
  // Connecting by hand before Start() opens the gap the test is about: a window system that can
  // report settings while no form exists.
  ConnectWindowSystem();
  TDesktopSettings s = HighContrast();
  s.TextScale = 1.5;
  events::DesktopSettingsChanged(s);
  Start();
  // The factor 1.5 makes the font for 96 * 1.5 = 144 dpi, and -11 * 1.5 = -16.5 rounds away from
  // zero to -17.
  EXPECT_EQ(Form1->Font()->Height, -17) << "-11 at 144 dpi";
  EXPECT_EQ(FormWindow().Background, MakeRGB(255, 255, 255));
}

}  // namespace
