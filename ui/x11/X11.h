// What the X11 backend's files share: the connection, the native window record, fonts, colours
// and the event loop.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/Backend.h"
#include "ui/Color.h"
#include "ui/WindowSystem.h"

class TControl;
class TForm;
class TFont;

struct backend::Window : TNativeWindow {
  enum TKind { Form, Dialog, Button, Label };
  TKind Kind = Form;
  ::Window Id = 0;
  TControl* Control = nullptr;
  // The form or dialog this window belongs to; itself for those.
  Window* Top = nullptr;
  XftDraw* Draw = nullptr;
  bool Dirty = false;
  // Forms: the outer size the layout asks for, shared by the window manager's frame and the client,
  // and the client's size now.
  int OuterWidth = 0;
  int OuterHeight = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  bool FittedToFrame = false;
  // Dialogs: the form that owns it, and the label that holds the message.
  Window* Owner = nullptr;
  Window* MessageLabel = nullptr;
  // Labels: the lines of text.
  std::vector<std::string> Lines;
};

namespace x11 {

using backend::Window;

struct TAtoms {
  Atom WM_PROTOCOLS, WM_DELETE_WINDOW, UTF8_STRING, _NET_WM_NAME, _NET_WM_PID, _NET_WM_ICON,
      _NET_WM_PING, _NET_FRAME_EXTENTS, _NET_REQUEST_FRAME_EXTENTS, _NET_SUPPORTING_WM_CHECK,
      _NET_SUPPORTED, _NET_WM_WINDOW_TYPE, _NET_WM_WINDOW_TYPE_DIALOG, _NET_WM_STATE,
      _NET_WM_STATE_MODAL;
};

struct TConnection {
  Display* Dpy = nullptr;
  int Screen = 0;
  ::Window Root = 0;
  Visual* Vis = nullptr;
  Colormap Cmap = 0;
  TAtoms Atoms{};
  int PixelsPerInch = 96;
  GC Pen = nullptr;  // the canvas's and the painters' one graphics context
  std::unordered_map<::Window, Window*> Windows;
  Window* Modal = nullptr;  // the dialog that alone takes input, if any
  std::optional<std::pair<TRGB, unsigned long>> LastPixel;  // PixelOf's last answer
  bool QuitRequested = false;
};

// The open connection; throws EInvalidOperation before Initialize.
TConnection& X();

// The visual's pixel value for an RGB colour, and the same as an Xft colour.
unsigned long PixelOf(TRGB Color);
const XftColor& TextColorOf(TRGB Color);
unsigned long SystemPixel(int Index);

// The installed face nearest to Font; throws EOutOfResources when none opens.
XftFont* FontFor(const TFont& Font);
// Opens the fallback face once, so that a machine without any font fails at start-up.
void CheckFontsAvailable();
void CloseFonts();
int TextWidth(XftFont* Font, const std::string& Text);

void Register(Window* W);
void Unregister(Window* W);

// Event handlers of each kind of window.
void FormEvent(Window& W, const XEvent& Event);
void ButtonEvent(Window& W, const XEvent& Event);
void LabelEvent(Window& W, const XEvent& Event);
void PaintButton(Window& W);
void PaintLabel(Window& W);

// Takes and dispatches events until Done() or Quit; paints what is dirty before each wait.
void RunUntil(const std::function<bool()>& Done);

// Dialogs: a form window captioned, owned and typed as a message box.
Window* CreateDialogWindow(TForm& Dialog, Window* Owner);
// A label showing Lines; its name is the whole Text.
Window* CreateLabelWindow(Window* Parent, int Left, int Top, int Width, int Height,
                          const std::string& Text, std::vector<std::string> Lines);

// A child window of Parent in the button-face colour. Its name is what it shows, as a native
// control's text is, so that tools (and the tests) can find it.
::Window CreateChild(Window* Parent, int Left, int Top, int Width, int Height,
                     const std::string& Name, long EventMask);
// WM_NAME and _NET_WM_NAME.
void SetName(::Window Id, const std::string& Utf8);
// Whether a window manager runs that follows the desktop conventions.
bool WindowManagerRunning();

}  // namespace x11
