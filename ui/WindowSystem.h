// SPDX-License-Identifier: MIT
// The seam between the portable core and a window system, downward half: everything the core
// asks of a window system. A backend derives from TWindowSystem; the process has one, created at
// start-up by CreateWindowSystem (the Linux program picks among its backends at run time, the
// Windows and headless builds have one each). The upward half, what a backend reports back, is
// ui/WindowEvents.h.
//
// A backend never keeps state the core owns (focus, the click rule, the modal box) and never
// runs user code itself: it reports, and the core dispatches.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Painter.h"

class TControl;
class TForm;
class TFont;

// A native window. Each backend derives its own and downcasts only the windows it made, so two
// backends can live in one program.
struct TNativeWindow {
  virtual ~TNativeWindow() = default;
};

// What a child control's window is.
enum class TControlKind {
  PushButton,  // takes the pointer; a native button where the window system has one
  Text,        // shows text the core paints; takes no input
};

class TWindowSystem : public TTextMeasure {
 public:
  using TCallback = std::function<void()>;

  // A short name for messages: "x11", "win32", "headless".
  virtual const char* Name() const = 0;

  // ---- connection ----------------------------------------------------------------------------
  // Throws Exception with a message a person can act on (no server, no font installed).
  virtual void Connect() = 0;
  // Every window is gone by then.
  virtual void Disconnect() noexcept = 0;

  // ---- windows -------------------------------------------------------------------------------
  // Each throws EOutOfResources (or EResNotFound for the icon) naming what was refused. Nothing
  // shows before ShowForm; a child window shows with its form.

  // The form's top-level window, from its position, outer size, caption, colour and icon.
  virtual TNativeWindow* CreateForm(TForm& Form) = 0;
  // A message box's top-level window: fixed size, owned by and modal to Owner (may be null).
  virtual TNativeWindow* CreateDialog(TForm& Box, TForm* Owner) = 0;
  // A child control's window inside its form's, from the control's position, size and caption
  // (which is also the window's name, for tools that find windows by what they show).
  virtual TNativeWindow* CreateControl(TNativeWindow& Parent, TControl& Control,
                                       TControlKind Kind) = 0;
  virtual void DestroyWindow(TNativeWindow* Window) noexcept = 0;
  // A form or dialog; the first main form shows the way the process was asked to start.
  virtual void ShowForm(TNativeWindow& Window) = 0;
  virtual void HideForm(TNativeWindow& Window) = 0;
  // The density rule laid the form out anew (events::DensityChanged), or the system colours
  // changed (events::DesktopSettingsChanged): give its window the form's place, outer size and
  // colour and each control's window its place, size and the form's font, and erase the client
  // area as a resize erases it. Called for a form's window, and for a box's when colours change.
  virtual void Rescaled(TNativeWindow& Form) = 0;
  // The desktop's title bar settings changed (DesktopSettings()): a window system that draws the
  // frame itself lays its title bars out and paints them anew.
  virtual void TitleBarChanged() {}
  // A control the core paints changed its look: have it painted (events::Paint) soon.
  virtual void Invalidate(TNativeWindow& Window) = 0;
  // One pixel of a form's client area, at once and kept nowhere. Outside the area it is dropped.
  virtual void SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) = 0;

  // ---- the loop ------------------------------------------------------------------------------
  // Takes and dispatches events until Done() holds or Quit is called; paints what is invalid
  // before each wait. Nested calls run a modal box.
  virtual void RunUntil(const std::function<bool()>& Done) = 0;
  void RunLoop() {
    RunUntil([] { return false; });
  }
  virtual void Quit() = 0;

  // Calls Callback once, from the loop at its next idle turn (nothing of the window system's left
  // to dispatch): never from inside the caller, never inside the window system's own dispatch.
  // Callbacks run in the order posted; one posted from a posted callback runs at the turn after.
  virtual void Post(TCallback Callback) = 0;

  // What a watched descriptor waits for. Asked anew before each wait of the loop, so that what
  // the descriptor's owner has queued meanwhile (output, a call that times out) is waited for.
  struct TWaitFor {
    bool Readable = true;   // can be read, or is closed at the other end
    bool Writable = false;  // can take a write without blocking
    // The callback comes at this time even if the descriptor is not ready; none: no timeout.
    std::optional<std::chrono::steady_clock::time_point> Deadline = std::nullopt;
  };
  // Calls OnReady from the loop whenever Fd is ready for what WaitFor() says (or failed), or its
  // deadline has come, until Unwatch: it must act on it (read, write, move the deadline) or
  // unwatch, or it is called again at once. Watching a descriptor again replaces its watch. False
  // where the window system's loop cannot wait on a file descriptor.
  virtual bool Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady);
  bool WatchReadable(int Fd, TCallback OnReadable) {
    const auto readable = [] { return TWaitFor{}; };
    return Watch(Fd, readable, std::move(OnReadable));
  }
  virtual void Unwatch(int Fd);
  // Calls Callback once, from the loop at an idle turn, once the first form's first frame is on
  // the screen; after that it is Post. A window system that cannot tell never calls it.
  virtual void AfterFirstFrame(TCallback Callback);

  // ---- messages ------------------------------------------------------------------------------
  // A modal error box over Owner (may be null); returns once the user dismissed it. By default
  // the core's own box (ui/MessageBox.h), painted through this window system.
  virtual void ShowError(TForm* Owner, const std::string& Caption, const std::string& Message);

  // ---- the screen ----------------------------------------------------------------------------
  // Pixels per inch: the density a form is laid out for at start-up.
  virtual int ScreenPixelsPerInch() = 0;
  // Whether the window system itself scales a form's own size to the density (Wayland's logical
  // pixels); if not, the size is in device pixels and the density rule scales it.
  virtual bool ScalesFormSize() const { return false; }
  // The system's own colour scheme, where the user sets one there that every program takes
  // (Win32); nullopt where the core picks one itself.
  virtual std::optional<TSystemColors> NativeSystemColors();
  // A form's client area in screen coordinates; nullopt where the window system does not tell
  // (Wayland).
  virtual std::optional<TRect> ClientBounds(TNativeWindow& Form);
  // A form's client area as other programs on the desktop (assistive technology) are to be
  // told it: Bounds in the coordinates the window system shares with them, and Scale, how many
  // of the form's pixels make Units of those units (180 for 120 at a fractional scale of 1.5).
  // By default ClientBounds at one pixel a unit; where the window system keeps the screen to
  // itself (Wayland) the window's own coordinates, the area at the origin, in the compositor's
  // logical pixels.
  struct TClientPlace {
    TRect Bounds;
    int Scale = 1;
    int Units = 1;
  };
  virtual std::optional<TClientPlace> ClientPlace(TNativeWindow& Form);
  // The screen's size; nullopt where unknown.
  virtual std::optional<TSize> ScreenSize();
  // The part of the screen a form's window may take (less the desktop's panels), in screen
  // coordinates; by default the whole screen, nullopt where unknown.
  virtual std::optional<TRect> WorkArea();

  // ---- the desktop ---------------------------------------------------------------------------
  // The accessibility bus's address where the desktop publishes it with the display (the X root
  // window's AT_SPI_BUS); empty where it does not.
  virtual std::string AccessibilityBusAddress() { return {}; }
};

// Defined once per build: creates the window system the program runs on and connects it. The
// Linux program tries each of its window systems in turn and takes the first that connects;
// when none does, it throws with one line saying why.
std::unique_ptr<TWindowSystem> CreateWindowSystem();

// The process's window system, connected at the first use (ConnectWindowSystem).
TWindowSystem& WindowSystem();
bool WindowSystemConnected();
// Creates and connects it (CreateWindowSystem), unless connected already.
void ConnectWindowSystem();
// Disconnects and destroys it; the windows are gone by then.
void DisconnectWindowSystem() noexcept;
