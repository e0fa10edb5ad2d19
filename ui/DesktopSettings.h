// SPDX-License-Identifier: MIT
// What the user set up on their desktop that the program follows, as a window system reports it
// (events::DesktopSettingsChanged), and the rules of what each does. A backend only reads and
// reports; every decision is here, so that two window systems given the same settings cannot
// differ. Unset is what the program does on a desktop nobody set up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Color.h"

class TFont;

struct TDesktopSettings {
  // A preference for more contrast (the portal's contrast, GNOME's high-contrast).
  std::optional<bool> HighContrast;
  // The toolkit theme's name (XSETTINGS Net/ThemeName): a high-contrast theme says the same.
  std::string ThemeName;
  // The desktop's text scale (GNOME's text-scaling-factor).
  std::optional<double> TextScale;
  // The pointer's theme and size as the desktop sets them, and as the environment does
  // (XCURSOR_THEME, XCURSOR_SIZE), which toolkits take where the desktop says nothing.
  std::string CursorTheme;
  int CursorSize = 0;
  std::string EnvironmentCursorTheme;
  int EnvironmentCursorSize = 0;
  // The title bar's buttons, as GNOME writes them ("close,minimize,maximize:": left of the colon
  // on the left), its click actions ("toggle-maximize", "minimize", "lower", "menu", "none") and
  // its font (a font description, "Cantarell Bold 11").
  std::string ButtonLayout;
  std::string DoubleClickTitle, MiddleClickTitle, RightClickTitle;
  std::string TitleFont;
  // The portal's color-scheme: 0 no preference, 1 dark, 2 light.
  int ColorScheme = 0;
  bool operator==(const TDesktopSettings&) const = default;
};

// ---- the rules -------------------------------------------------------------------------------

// Whether the settings ask for high contrast: the preference, or a high-contrast theme's name.
bool WantsHighContrast(const TDesktopSettings& Settings);
// The high-contrast scheme: a light face and black text (the line the program draws stays black
// on it), black edges and frame, a black active caption.
TSystemColors HighContrastSystemColors();
// The scheme the core paints with: the window system's own where it has one, else high contrast
// where asked, else the classic one. A dark style changes no system colour, as on Windows, where
// dark mode leaves classic programs light.
TSystemColors SchemeFor(const TDesktopSettings& Settings,
                        const std::optional<TSystemColors>& Native);
// The factor the font's density takes: the text scale where it is one (0.5 to 3), else 1.
double TextScaleOf(const TDesktopSettings& Settings);

// The pointer: the desktop's theme and size, else the environment's; "" and 0 for the window
// system's default.
struct TCursorChoice {
  std::string Theme;
  int Size = 0;
  bool operator==(const TCursorChoice&) const = default;
};
TCursorChoice CursorOf(const TDesktopSettings& Settings);

// What a click on the title bar does.
enum class TTitleAction { ToggleMaximize, Minimize, Lower, Menu, None };
enum class TTitleClick { Double, Middle, Right };
// The desktop's action for Click, or where it names none the program's own: a double click
// maximises or restores, the secondary button opens the window menu, the middle one does nothing.
TTitleAction TitleActionOf(const TDesktopSettings& Settings, TTitleClick Click);

// The title bar's buttons, each side left to right.
enum class TTitleButton { Close, Maximize, Minimize };
struct TButtonLayout {
  std::vector<TTitleButton> Left, Right;
  bool operator==(const TButtonLayout&) const = default;
};
// From ButtonLayout: names the frame does not have (appmenu, icon, spacer) and repeats are left
// out; without a layout, or one without a colon, minimise, maximise and close on the right.
TButtonLayout ButtonLayoutOf(const TDesktopSettings& Settings);

// The title bar's font from TitleFont, a font description ("Cantarell Bold 11": the family, any
// of the style words, the size in points), at PixelsPerInch: Font's family, style and height
// replaced by the description's. False, and Font left as it is, where it is empty or has no
// size.
bool TitleFontOf(const TDesktopSettings& Settings, int PixelsPerInch, TFont& Font);

// ---- the core's settings ------------------------------------------------------------------------

// The settings last reported; unset until a window system reports any.
const TDesktopSettings& DesktopSettings();
// Takes Settings as the core's: the system colours (SetSystemColors) follow.
void SetDesktopSettings(const TDesktopSettings& Settings);
// The window system's own scheme, where it has one (at connect, and when the user changes it).
void SetNativeSystemColors(const std::optional<TSystemColors>& Native);
// Back to nothing reported: the classic scheme, no text scale.
void ResetDesktopSettings();
