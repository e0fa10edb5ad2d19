// SPDX-License-Identifier: MIT
// What the Wayland backend's files share: the native windows, their pixel buffers and the window
// system object.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/DesktopSettings.h"
#include "ui/Frame.h"
#include "ui/WindowSystem.h"
#include "ui/linux/LoopClients.h"
#include "ui/wayland/Scale.h"
#include "ui/wayland/Text.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wl_touch;
struct xdg_activation_v1;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;

namespace wayland {

// A bounding box of damaged pixels; empty when Right <= Left.
struct TBox {
  int Left = INT_MAX, Top = INT_MAX, Right = INT_MIN, Bottom = INT_MIN;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  void Add(int X, int Y, int Width, int Height) {
    if (Width <= 0 || Height <= 0) return;
    Left = std::min(Left, X), Top = std::min(Top, Y);
    Right = std::max(Right, X + Width), Bottom = std::max(Bottom, Y + Height);
  }
  void Add(const TBox& B) {
    if (!B.Empty()) Add(B.Left, B.Top, B.Right - B.Left, B.Bottom - B.Top);
  }
};

// One wl_shm buffer in device pixels. Busy while the compositor holds it: never written then.
struct TBuffer {
  ~TBuffer();
  wl_buffer* Buffer = nullptr;
  TPixelMap Map;
  std::size_t Bytes = 0;
  bool Busy = false;
  TBox Missed;  // what changed in the picture since this buffer last held it
};

struct TTopLevel;

// The frame the program draws itself where the compositor draws none: a subsurface under the
// client area's, the frame's outer extent (its resize border transparent), so that the client
// area keeps its own surface, buffers and coordinates whether a frame is there or not.
struct TOwnFrame {
  explicit TOwnFrame(TFrame::TKind Kind) : Frame(Kind) {}
  TFrame Frame;
  wl_surface* Surface = nullptr;
  wl_subsurface* Subsurface = nullptr;
  wp_viewport* Viewport = nullptr;
  std::vector<std::unique_ptr<TBuffer>> Buffers;
  int X = 0, Y = 0;           // its place from the client area's origin, logical pixels
  int Width = 0, Height = 0;  // its logical size
  bool Shown = false;
  bool Dirty = false;  // to be painted and committed before the next commit of the toplevel
};

struct TWindow : TNativeWindow {
  enum TKind { Form, Dialog, Child };
  TKind Kind = Form;
  TControl* Control = nullptr;  // the control, or the form itself
  TControlKind ControlKind = TControlKind::PushButton;
  TTopLevel* Top = nullptr;  // the form or box this window belongs to; itself for those
  bool Dirty = false;        // controls: to be painted before the next commit
};

// A form or a message box: an xdg toplevel with its client area's buffers, and the frame the
// program draws where the compositor draws none.
struct TTopLevel : TWindow {
  TForm* Form = nullptr;
  TTopLevel* Owner = nullptr;  // boxes: the form they are over, if any
  wl_surface* Surface = nullptr;
  xdg_surface* Shell = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  zxdg_toplevel_decoration_v1* Decoration = nullptr;
  // The configure being received, applied with its xdg_surface.configure.
  int ProposedWidth = 0, ProposedHeight = 0;
  TFrame::TState ProposedState;
  int FloatingWidth = 0, FloatingHeight = 0;  // the size to go back to from maximised, tiled
  std::uint32_t DecorationMode = 0;           // the compositor's latest answer; 0 before its first
  std::unique_ptr<TOwnFrame> Own;  // made when the compositor first leaves the frame to us
  // The client area in the compositor's logical pixels, and the scale to device pixels.
  int Width = 0, Height = 0;
  TScale Scale;
  // Where the compositor tells a fractional scale: the surface's preferred scale, and the
  // viewport that shows the device-pixel buffer at the logical size.
  wp_fractional_scale_v1* Fractional = nullptr;
  wp_viewport* Viewport = nullptr;
  bool Configured = false;  // a buffer may be attached
  bool Shown = false;       // and shown: the core has shown the window
  bool Fixed = false;       // boxes keep their size
  // The form's own size its window was last given (Rescaled).
  int FormWidth = 0, FormHeight = 0;
  std::vector<std::unique_ptr<TBuffer>> Buffers;
  TBuffer* Current = nullptr;  // the buffer holding the latest picture
  // Why its latest picture could not be had, and whether a box or a line has told that: once,
  // until a picture can be had again.
  std::string Failure;
  bool FailureTold = false;
  TBox Damage;               // written since the last commit
  bool NeedsCommit = false;  // a new state (size, frame) waits for the surface's commit
  // The latest configure, while its size's picture could not be had: acknowledged, with the
  // window geometry for that size, once the picture can be had.
  std::optional<std::uint32_t> Unacked;
  std::vector<TWindow*> Children;
  std::vector<wl_output*> Outputs;  // those the surface is on
  // Whether the latest picture has the window's size: it may not, where one could not be had.
  bool PictureAtSize() const;
  // A pointer position in the surface's logical coordinates as a device pixel of the buffer.
  int DeviceX(double X) const;
  int DeviceY(double Y) const;
};

struct TOutput {
  wl_output* Output = nullptr;
  std::uint32_t Name = 0;
  int Scale = 1;
  int Side = 0;  // the longer side of its current mode in device pixels; 0 until told
};

class TWaylandSystem : public TWindowSystem {
 public:
  // Takes over a connection that the start-up choice opened (may be null: connects itself).
  explicit TWaylandSystem(wl_display* Display = nullptr);
  ~TWaylandSystem() override;

  const char* Name() const override { return "wayland"; }
  // Asks the compositor for its globals and waits for them a bounded time: "" once they came,
  // else what it did instead. Connect does the rest.
  std::string AskGlobals();
  void Connect() override;
  void Disconnect() noexcept override;

  TNativeWindow* CreateForm(TForm& Form) override;
  TNativeWindow* CreateDialog(TForm& Box, TForm* Owner) override;
  TNativeWindow* CreateControl(TNativeWindow& Parent, TControl& Control,
                               TControlKind Kind) override;
  void DestroyWindow(TNativeWindow* Window) noexcept override;
  void ShowForm(TNativeWindow& Window) override;
  void HideForm(TNativeWindow& Window) override;
  void Rescaled(TNativeWindow& Form) override;
  void TitleBarChanged() override;
  void Invalidate(TNativeWindow& Window) override;
  void SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) override;
  // Where the box's own picture cannot be had, its message is one line on stderr instead.
  void ShowError(TForm* Owner, const std::string& Caption, const std::string& Message) override;

  void RunUntil(const std::function<bool()>& Done) override;
  void Quit() override { FQuit = true; }
  void Post(TCallback Callback) override;
  bool Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady) override;
  void Unwatch(int Fd) override;
  void AfterFirstFrame(TCallback Callback) override;

  int ScreenPixelsPerInch() override;
  // A form's size is in the compositor's logical pixels, which its scale makes device pixels.
  bool ScalesFormSize() const override { return true; }
  std::optional<TClientPlace> ClientPlace(TNativeWindow& Form) override;

  TFontMetrics FontMetrics(const TFont& Font) override { return FText.Metrics(Font); }
  int TextWidth(const TFont& Font, std::string_view Text) override {
    return FText.Width(Font, Text);
  }

  // ---- for the listeners -------------------------------------------------------------------
  void Global(wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t Version);
  void GlobalRemove(std::uint32_t Name);
  void OutputScale(wl_output* Output, int Scale);
  void OutputMode(wl_output* Output, int Width, int Height);
  void PreferredScale(TTopLevel& T, std::uint32_t Per120);
  void SeatCapabilities(std::uint32_t Caps);
  void Configure(TTopLevel& T, int Width, int Height, bool HasSize);
  void ShellConfigure(TTopLevel& T, std::uint32_t Serial);
  void ShellGlobal(wl_registry* Registry, std::uint32_t Name, std::string_view Interface,
                   std::uint32_t Version);
  void DestroyShellGlobals();
  void SurfaceOutputs(wl_surface* Surface, wl_output* Output, bool Entered);
  void PointerEnter(std::uint32_t Serial, wl_surface* Surface, double X, double Y);
  void PointerLeave(wl_surface* Surface);
  void PointerMotion(double X, double Y);
  void PointerButton(std::uint32_t Serial, std::uint32_t Time, std::uint32_t Button, bool Pressed);
  void TouchDown(std::uint32_t Serial, std::uint32_t Time, wl_surface* Surface, std::int32_t Id,
                 double X, double Y);
  void TouchUp(std::uint32_t Serial, std::int32_t Id);
  void TouchMotion(std::int32_t Id, double X, double Y);
  void TouchCancel();
  void Keymap(int Fd, std::uint32_t Size, std::uint32_t Format);
  void CompileKeymap();
  void KeyboardEnter(wl_surface* Surface);
  void KeyboardLeave(wl_surface* Surface);
  void KeyboardKey(std::uint32_t Key, bool Pressed, std::uint32_t Time);
  void KeyboardModifiers(std::uint32_t Depressed, std::uint32_t Latched, std::uint32_t Locked,
                         std::uint32_t Group);
  void FrameDone();
  // The launcher's token, handed back with the form's first picture (Activation.cpp).
  bool ActivationGlobal(wl_registry* Registry, std::uint32_t Name, std::string_view Interface);
  void DestroyActivation();
  void Activate(TTopLevel& T);
  // Ends the process with one line, by default LostLine.
  [[noreturn]] void Fatal();
  [[noreturn]] void Fatal(const std::string& Line);
  // Why the connection failed: the compositor's protocol error, naming its interface, or that it
  // went away. Cold, as Fatal's own callers are: the compiler builds it for size.
  [[gnu::cold]] std::string LostLine();

 private:
  // A shape of the cursor theme at the cursor's scale, in a buffer of its own.
  struct TCursor {
    std::unique_ptr<TBuffer> Picture;
    int HotX = 0, HotY = 0;
  };

  TTopLevel* CreateTopLevel(TForm& Form, TTopLevel* Owner, bool Dialog);
  // ---- the program's own frame (Frame.cpp) ----
  // Whether T's frame is the program's to draw now (not while fullscreen).
  bool DrawsFrame(const TTopLevel& T) const;
  // The title bar's height in logical pixels while the program draws T's frame, else 0.
  int TitleLogical(TTopLevel& T);
  // After a configure: the frame shown or hidden at T's size, state and scale, the window
  // geometry over title bar and client area, a box's fixed size with its title bar.
  void ApplyFrame(TTopLevel& T);
  void PaintFrame(TTopLevel& T);  // when dirty, before T's commit
  void DestroyFrame(TTopLevel& T);
  TTopLevel* FrameOf(wl_surface* Surface);
  void FramePointer(TTopLevel& T, std::uint32_t Serial, std::uint32_t Time, std::uint32_t Button,
                    bool Pressed);
  // A press on T's frame at its device pixel (X, Y); whether it holds a title bar button down.
  bool FramePress(TTopLevel& T, TFrameButton Button, int X, int Y, std::uint32_t Time,
                  std::uint32_t Serial);
  void FrameTouchDown(TTopLevel& T, std::uint32_t Serial, std::uint32_t Time);
  void FrameResult(TTopLevel& T, const TFrameResult& Result, std::uint32_t Serial);
  void FrameMotion();         // the pointer moved over FPointerFrame's frame
  const char* FrameCursor();  // the cursor there: the edge it would resize
  // The pointer's device pixel in FPointerFrame's frame coordinates.
  int FrameX() const;
  int FrameY() const;
  // A logical position on T's frame surface as a device pixel in its frame coordinates.
  int FrameX(const TTopLevel& T, double X) const;
  int FrameY(const TTopLevel& T, double Y) const;
  void CreateShell(TTopLevel& T);
  void DestroyShell(TTopLevel& T);
  void CreateScale(TTopLevel& T);
  void DestroyScale(TTopLevel& T);  // its fractional scale and viewport
  void SetParent(TTopLevel& Box);
  TTopLevel* TopOf(wl_surface* Surface);
  // The window whose client area or own frame Surface is.
  TTopLevel* WindowOf(wl_surface* Surface);
  void Reallocate(TTopLevel& T);
  // The buffer to draw T's next picture into; throws when none can be had.
  TBuffer* BufferToPaint(TTopLevel& T);
  // Reads and dispatches the buffers' queue until something comes or Deadline passes (false).
  bool AwaitBufferRelease(std::chrono::steady_clock::time_point Deadline);
  void NotePictureFailure(TTopLevel& T, const std::string& Why);
  void TellPictureFailure(TTopLevel& T);
  void PictureRecovered(TTopLevel& T);  // T has a picture again after one failed
  // With Alpha, transparent where nothing is written (a fresh buffer is all zeros).
  TBuffer* NewBuffer(int Width, int Height, bool Alpha = false);
  void PaintControl(TWindow& W);
  void PaintAndCommit();
  void Dispatch();
  void Wait();  // for the compositor or a watched descriptor, in RunUntil
  void RequestFrameCallback(TTopLevel& T);
  // The scale a new window starts at, before the compositor has told it its own.
  TScale InitialScale() const;
  int OutputsScale() const;  // the largest integer scale of the outputs
  // The most device pixels the outputs together show in either direction: no window's picture
  // is larger, whatever size the compositor gives it.
  int ScreenSpan() const;
  void SetScale(TTopLevel& T, TScale Scale);
  void SetCursor(std::uint32_t Serial, const char* Name = "left_ptr");
  // The shape Name at the cursor's scale; null where it cannot be had.
  const TCursor* Cursor(const char* Name, int Size);
  // The control of T under the device pixel (X, Y) that takes the pointer, if any.
  TWindow* PushButtonAt(TTopLevel& T, int X, int Y);

  wl_display* FDisplay = nullptr;
  bool FOwnDisplay = true;
  std::string FSocket;
  wl_registry* FRegistry = nullptr;
  wl_event_queue* FBufferQueue = nullptr;  // the buffers' releases, dispatched apart
  wl_compositor* FCompositor = nullptr;
  std::uint32_t FCompositorVersion = 0;
  wl_shm* FShm = nullptr;
  wl_seat* FSeat = nullptr;
  wl_pointer* FPointer = nullptr;
  wl_keyboard* FKeyboard = nullptr;
  wl_touch* FTouch = nullptr;
  xdg_wm_base* FWmBase = nullptr;
  xdg_activation_v1* FActivation = nullptr;
  zxdg_decoration_manager_v1* FDecorations = nullptr;
  wl_subcompositor* FSubcompositor = nullptr;
  std::vector<TOutput> FOutputs;
  // Both or neither: fractional scales need the viewport to show the buffer at the logical size.
  wp_fractional_scale_manager_v1* FFractionalScales = nullptr;
  wp_viewporter* FViewporter = nullptr;
  int FLastFraction = 0;  // the latest preferred scale a window was told, in 120ths
  std::unordered_map<wl_surface*, TTopLevel*> FSurfaces;
  std::vector<TTopLevel*> FTops;
  TText FText;

  // The pointer: the toplevel it is over (logical position there), and the push button that
  // holds it while the left button is down.
  TTopLevel* FPointerTop = nullptr;
  double FPointerX = 0, FPointerY = 0;
  TWindow* FCaptured = nullptr;
  // The touch screen: the first touch point, the one that acts as the pointer does (the others
  // are ignored while it is down), its logical position on the toplevel it went down on, and the
  // push button it holds if it went down on one.
  bool FTouchDown = false;
  std::int32_t FTouchId = 0;
  TTopLevel* FTouchTop = nullptr;
  double FTouchX = 0, FTouchY = 0;
  TWindow* FTouched = nullptr;
  TTopLevel* FTouchFrame = nullptr;    // the toplevel whose title bar button it holds down
  TTopLevel* FPointerFrame = nullptr;  // the toplevel whose frame the pointer is over
  std::uint32_t FPointerSerial = 0;    // the latest enter's, for the cursor
  const char* FCursorName = nullptr;
  // The theme's images as the pointer has taken them, at FCursorScale; a null picture for a
  // shape the theme lacks.
  std::map<std::string, TCursor, std::less<>> FCursors;
  wl_surface* FCursorSurface = nullptr;
  int FCursorScale = 0;
  TCursorChoice FCursorChoice;  // the theme and size FCursors were read for

  TTopLevel* FKeyboardTop = nullptr;
  xkb_context* FXkb = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FXkbState = nullptr;
  std::string FPendingKeymap;  // the latest keymap's text, until a key needs it

  linuxui::TLoopClients FClients;  // posted, waiting for the first frame, watched
  bool FFirstFrameShown = false;
  wl_callback* FFrameCallback = nullptr;
  bool FQuit = false;
  bool FBoxRefused = false;  // the error box being shown could get no picture
  std::string FLastRefused;  // the message of the latest box that could not be shown
};

}  // namespace wayland
