// What the Wayland backend's files share: the native windows, their pixel buffers and the window
// system object.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/WindowSystem.h"
#include "ui/wayland/Scale.h"
#include "ui/wayland/Text.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_cursor_theme;
struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct libdecor;
struct libdecor_configuration;
struct libdecor_frame;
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

struct TWindow : TNativeWindow {
  enum TKind { Form, Dialog, Child };
  TKind Kind = Form;
  TControl* Control = nullptr;  // the control, or the form itself
  TControlKind ControlKind = TControlKind::PushButton;
  TTopLevel* Top = nullptr;  // the form or box this window belongs to; itself for those
  bool Dirty = false;        // controls: to be painted before the next commit
};

// A form or a message box: an xdg toplevel with its client area's buffers. Where the compositor
// draws the frame the toplevel is the program's own; elsewhere libdecor makes it and its frame.
struct TTopLevel : TWindow {
  TForm* Form = nullptr;
  TTopLevel* Owner = nullptr;  // boxes: the form they are over, if any
  wl_surface* Surface = nullptr;
  libdecor_frame* Frame = nullptr;  // or, under the compositor's frame, these three:
  xdg_surface* Shell = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  zxdg_toplevel_decoration_v1* Decoration = nullptr;
  // The configure being received, applied with its xdg_surface.configure.
  int ProposedWidth = 0, ProposedHeight = 0;
  std::uint32_t DecorationMode = 0;  // the compositor's latest answer; 0 before its first
  bool WantsFrame = false;           // it leaves the frame to the program: libdecor takes over
  // The client area in the compositor's logical pixels, and the scale to device pixels.
  int Width = 0, Height = 0;
  TScale Scale;
  // Where the compositor tells a fractional scale: the surface's preferred scale, and the
  // viewport that shows the device-pixel buffer at the logical size.
  wp_fractional_scale_v1* Fractional = nullptr;
  wp_viewport* Viewport = nullptr;
  bool Configured = false;  // a buffer may be attached
  bool Fixed = false;       // boxes keep their size
  bool FittedToFrame = false;
  std::vector<std::unique_ptr<TBuffer>> Buffers;
  TBuffer* Current = nullptr;  // the buffer holding the latest picture
  // Why its latest picture could not be had, and whether a box or a line has told that: once,
  // until a picture can be had again.
  std::string Failure;
  bool FailureTold = false;
  TBox Damage;               // written since the last commit
  bool NeedsCommit = false;  // a new frame state (libdecor's) waits for the surface's commit
  std::vector<TWindow*> Children;
  std::vector<wl_output*> Outputs;  // those the surface is on
  // A pointer position in the surface's logical coordinates as a device pixel of the buffer.
  int DeviceX(double X) const;
  int DeviceY(double Y) const;
  // Forms: the layout as first scaled, which every later change of density starts from, so that
  // going back to a density gives back its layout exactly.
  struct TLayout {
    int PixelsPerInch = 96, TextHeight = 13, FontHeight = -11;
    std::vector<TRect> Controls;
  } Layout;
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
  void Connect() override;
  void Disconnect() noexcept override;

  TNativeWindow* CreateForm(TForm& Form) override;
  TNativeWindow* CreateDialog(TForm& Box, TForm* Owner) override;
  TNativeWindow* CreateControl(TNativeWindow& Parent, TControl& Control,
                               TControlKind Kind) override;
  void DestroyWindow(TNativeWindow* Window) noexcept override;
  void ShowForm(TNativeWindow& Window) override;
  void HideForm(TNativeWindow& Window) override;
  void Invalidate(TNativeWindow& Window) override;
  void SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) override;
  // Where the box's own picture cannot be had, its message is one line on stderr instead.
  void ShowError(TForm* Owner, const std::string& Caption, const std::string& Message) override;

  void RunUntil(const std::function<bool()>& Done) override;
  void Quit() override { FQuit = true; }
  bool WatchReadable(int Fd, TCallback OnReadable) override;
  void Unwatch(int Fd) override;
  void AfterFirstFrame(TCallback Callback) override;

  int ScreenPixelsPerInch() override;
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
  void Configure(TTopLevel& T, libdecor_configuration* Configuration, int Width, int Height,
                 bool HasSize);
  void ShellConfigure(TTopLevel& T, std::uint32_t Serial);
  void ShellGlobal(wl_registry* Registry, std::uint32_t Name, std::string_view Interface,
                   std::uint32_t Version);
  void DestroyShellGlobals();
  void FrameCommit(TTopLevel& T);
  void SurfaceOutputs(wl_surface* Surface, wl_output* Output, bool Entered);
  void PointerEnter(std::uint32_t Serial, wl_surface* Surface, double X, double Y);
  void PointerLeave(wl_surface* Surface);
  void PointerMotion(double X, double Y);
  void PointerButton(std::uint32_t Button, bool Pressed);
  void Keymap(int Fd, std::uint32_t Size, std::uint32_t Format);
  void CompileKeymap();
  void KeyboardEnter(wl_surface* Surface);
  void KeyboardLeave(wl_surface* Surface);
  void KeyboardKey(std::uint32_t Key, bool Pressed);
  void KeyboardModifiers(std::uint32_t Depressed, std::uint32_t Latched, std::uint32_t Locked,
                         std::uint32_t Group);
  void FrameDone();
  // Ends the process with one line: a protocol error names its interface.
  [[noreturn]] void Fatal();
  [[noreturn]] void Fatal(const std::string& Line);

 private:
  TTopLevel* CreateTopLevel(TForm& Form, TTopLevel* Owner, bool Dialog);
  bool StartDecor();
  // Gives T to libdecor, which draws its frame where the compositor draws none; false if refused.
  bool Decorate(TTopLevel& T);
  // Those windows whose frame the compositor has just left to the program get libdecor's.
  void DecorateRefused();
  void DestroyShell(TTopLevel& T);
  void DestroyScale(TTopLevel& T);  // its fractional scale and viewport
  void SetParent(TTopLevel& Box);
  TTopLevel* TopOf(wl_surface* Surface);
  void Reallocate(TTopLevel& T);
  void Rescale(TTopLevel& T);
  // The buffer to draw T's next picture into; throws when none can be had.
  TBuffer* Target(TTopLevel& T);
  // Reads and dispatches the buffers' queue until something comes or Deadline passes (false).
  bool AwaitBufferRelease(std::chrono::steady_clock::time_point Deadline);
  void NotePictureFailure(TTopLevel& T, const std::string& Why);
  void TellPictureFailure(TTopLevel& T);
  TBuffer* NewBuffer(int Width, int Height);
  void PaintControl(TWindow& W);
  void Flush();
  void Dispatch();
  void RequestFrameCallback(TTopLevel& T);
  // Runs what waits for the first frame, once it is shown; false if nothing ran.
  bool RunAfterFirstFrame();
  // The scale a new window starts at, before the compositor has told it its own.
  TScale InitialScale() const;
  int OutputsScale() const;  // the largest integer scale of the outputs
  // The most device pixels the outputs together show in either direction: no window's picture
  // is larger, whatever size the compositor gives it.
  int ScreenSpan() const;
  void SetScale(TTopLevel& T, TScale Scale);
  void SetCursor(std::uint32_t Serial);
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
  xdg_wm_base* FWmBase = nullptr;
  zxdg_decoration_manager_v1* FDecorations = nullptr;
  libdecor* FDecor = nullptr;   // started only for a window that must draw its own frame
  bool FFramesRefused = false;  // a window waits for libdecor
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
  wl_cursor_theme* FCursorTheme = nullptr;
  wl_surface* FCursorSurface = nullptr;
  int FCursorScale = 0;

  TTopLevel* FKeyboardTop = nullptr;
  xkb_context* FXkb = nullptr;
  xkb_keymap* FKeymap = nullptr;
  xkb_state* FXkbState = nullptr;
  std::string FPendingKeymap;  // the latest keymap's text, until a key needs it

  std::map<int, TCallback> FWatched;
  std::vector<TCallback> FAfterFirstFrame;
  bool FFirstFrameShown = false;
  wl_callback* FFrameCallback = nullptr;
  bool FQuit = false;
  bool FBoxRefused = false;  // the error box being shown could get no picture
  std::string FLastRefused;  // the message of the latest box that could not be shown
};

}  // namespace wayland
