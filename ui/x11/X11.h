// SPDX-License-Identifier: MIT
// What the X11 backend's files share: the connection, the native window record, fonts, colours
// and the event loop.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/Color.h"
#include "ui/DesktopSettings.h"
#include "ui/WindowSystem.h"
#include "ui/linux/LoopClients.h"
#include "ui/x11/Libraries.h"  // first of the X headers: every other comes through it

class TControl;
class TForm;
class TFont;

namespace x11 {

struct TWindow : TNativeWindow {
  enum TKind { Form, Dialog, Child };
  TKind Kind = Form;
  TControlKind ControlKind = TControlKind::PushButton;  // controls only
  ::Window Id = 0;
  // What the core made the window for, as it handed it over: a form or dialog, or a control.
  TForm* CoreForm = nullptr;
  TControl* Control = nullptr;
  // The form or dialog this window belongs to; itself for those.
  TWindow* Top = nullptr;
  XftDraw* Draw = nullptr;  // controls only
  bool Dirty = false;
  // Destroyed by another client: no request may name it any more.
  bool Gone = false;
  // Forms: the outer size the layout asks for, shared by the window manager's frame and the client,
  // and the client's size now.
  int OuterWidth = 0;
  int OuterHeight = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool FittedToFrame = false;
  // Forms: the frame's share of the outer size, once the window manager told it, and where the
  // program last placed the window.
  int FrameWidth = 0;
  int FrameHeight = 0;
  int PlacedLeft = 0;
  int PlacedTop = 0;
  // Dialogs: the form that owns it, if any.
  TWindow* Owner = nullptr;
};

// The windows this backend made are the only ones it is handed back.
inline TWindow& OurWindow(TNativeWindow& W) {
  return static_cast<TWindow&>(W);
}

struct TAtoms {
  Atom WM_PROTOCOLS, WM_DELETE_WINDOW, UTF8_STRING, _NET_WM_NAME, _NET_WM_PID, _NET_WM_ICON,
      _NET_WM_PING, _NET_FRAME_EXTENTS, _NET_REQUEST_FRAME_EXTENTS, _NET_SUPPORTING_WM_CHECK,
      _NET_SUPPORTED, _NET_WM_WINDOW_TYPE, _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_STATE,
      _NET_WM_STATE_MODAL, _NET_WORKAREA, MANAGER, _XSETTINGS_SETTINGS,
      _XSETTINGS_S;  // the settings manager's selection on the program's screen
};

// What the program takes from an XSETTINGS manager's settings: Xft/DPI in whole dots per inch (0
// when unset), Net/ThemeName, Gtk/CursorThemeName and Gtk/CursorThemeSize ("" and 0 when unset).
// Read up to the first setting that is not whole: those before it count.
struct TXSettings {
  int Dpi = 0;
  std::string ThemeName, CursorTheme;
  int CursorSize = 0;
};

struct TConnection {
  Display* Dpy = nullptr;
  int Screen = 0;
  ::Window Root = 0;
  Visual* Vis = nullptr;
  Colormap Cmap = 0;
  TAtoms Atoms{};
  // The density forms are laid out for, and what it comes from: the resource database's
  // Xft.dpi and the settings manager's (its window) Xft/DPI, 0 where unset.
  int PixelsPerInch = 96;
  int ResourceDpi = 0;
  ::Window Settings = 0;
  int SettingsDpi = 0;
  TXSettings SettingsRead;
  // What the settings manager and the environment say of the desktop, as last reported up.
  TDesktopSettings Desktop;
  // The pointer in the theme and size they name (ApplyCursor), and the choice it was made for.
  ::Cursor Pointer = 0;
  TCursorChoice CursorChoice;
  GC Pen = nullptr;  // the canvas's and the painters' one graphics context
  std::unordered_map<::Window, TWindow*> Windows;
  std::optional<std::pair<TRGB, unsigned long>> LastPixel;  // PixelOf's last answer
  bool QuitRequested = false;
  // Why the loop ended when the form's window was taken away; empty while it is there.
  std::string FormLost;
  // The loop's other clients; what waits for the first frame is posted once the form is mapped
  // and the server has drawn it.
  linuxui::TLoopClients Clients;
  bool FirstFrameShown = false;
  bool StartupOver = false;  // the first frame is drawn: start-up's deadline is over
};

// The open connection; throws EInvalidOperation before Connect.
TConnection& Connection();
bool Connected();

// The visual's pixel value for an RGB colour, and the same as an Xft colour.
unsigned long PixelOf(TRGB Color);
const XftColor& TextColorOf(TRGB Color);
unsigned long SystemPixel(int Index);

// The installed face nearest to Font; throws EOutOfResources when none opens.
XftFont* FontFor(const TFont& Font);
// Matches the fallback face once, so that a machine without any font fails at start-up.
void CheckFontsAvailable();
void CloseFonts();
int TextWidth(XftFont* Font, std::string_view Text);

// The surface Xft draws W's text on, made at its first paint; throws EOutOfResources when Xft
// cannot make one.
XftDraw* TextSurface(TWindow& W);
void Register(TWindow* W);
void Unregister(TWindow* W);
// W was destroyed by another client: no request names it from now on, and the errors of those
// that did while it went are not reported.
void Forget(TWindow& W);

// Gives the top-level windows the pointer the desktop's settings name, made anew where the choice
// changed; where they name none, the root window's.
void ApplyCursor(TConnection& X);

// Finds the density and starts following its changes.
void StartDensity(TConnection& X);

// The accessibility bus the desktop's launcher published on the root window; empty if none.
std::string PublishedAccessibilityBus();
// Handles an event of the root window or of the settings manager's; false for any other.
bool DensityEvent(const XEvent& Event);
TXSettings ReadXSettings(const unsigned char* Data, std::size_t Size);
// A window of another client went: the errors of requests that named it are not reported.
void ForgetForeign(XID Id);

// Event handlers of each kind of window.
void TopLevelEvent(TWindow& W, const XEvent& Event);
void ControlEvent(TWindow& W, const XEvent& Event);
// Paints a control's window through the core.
void PaintControl(TWindow& W);

// Takes and dispatches events until Done() or Quit; paints what is dirty before each wait.
void RunUntil(const std::function<bool()>& Done);

// A form's or a message box's top-level window.
TWindow* CreateTopLevel(TForm& Form, bool Dialog, TWindow* Owner);
TWindow* CreateControlWindow(TWindow& Parent, TControl& Control, TControlKind Kind);
void ShowTopLevel(TWindow& W);
void HideTopLevel(TWindow& W);
void DestroyTopLevelOrControl(TWindow* W) noexcept;
// Gives a form's window and its controls' the form's new layout, and erases it.
void RescaleTopLevel(TWindow& W);
// Where forms may go: the window manager's work area, else the screen.
TRect WorkAreaOf(TConnection& X);
std::optional<TRect> ClientBoundsOf(TWindow& W);

// A child window of Parent in the button-face colour. Its name is what it shows, as a native
// control's text is, so that tools (and the tests) can find it.
::Window CreateChild(TWindow& Parent, int Left, int Top, int Width, int Height,
                     const std::string& Name, long EventMask);
// WM_NAME and _NET_WM_NAME.
void SetName(::Window Id, const std::string& Utf8);
// The launcher's start-up ID on a form's window before it maps, and the message that start-up is
// complete once it has (StartupNotification.cpp); each does nothing without an ID.
void SetStartupId(::Window Id);
void CompleteStartup(::Window Id);
// Whether a window manager runs that follows the desktop conventions.
bool WindowManagerRunning();

}  // namespace x11
