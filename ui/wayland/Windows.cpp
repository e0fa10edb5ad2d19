// SPDX-License-Identifier: MIT
// Top-level windows, framed by the compositor or by the program (Frame.cpp), their client area's
// shared-memory buffers, the pixel write, and the painter the core paints the controls through.
#include "ui/wayland/Libraries.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "ui/Control.h"
#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/Platform.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/linux/Limits.h"
#include "ui/linux/StartupDeadline.h"
#include "ui/wayland/Wayland.h"

namespace wayland {
namespace {

TWaylandSystem* gSystem = nullptr;

void OnBufferRelease(void* Data, wl_buffer*) {
  static_cast<TBuffer*>(Data)->Busy = false;
}
const wl_buffer_listener kBuffer{OnBufferRelease};

void OnSurfaceEnter(void* Data, wl_surface* Surface, wl_output* Output) {
  static_cast<TWaylandSystem*>(Data)->SurfaceOutputs(Surface, Output, true);
}
void OnSurfaceLeave(void* Data, wl_surface* Surface, wl_output* Output) {
  static_cast<TWaylandSystem*>(Data)->SurfaceOutputs(Surface, Output, false);
}
// Set member by member: newer Wayland headers add events (the preferred buffer scale and
// transform, wl_surface 6) that stay null here, as the compositor is bound at a version that
// never sends them.
const wl_surface_listener kSurface = [] {
  wl_surface_listener listener{};
  listener.enter = OnSurfaceEnter;
  listener.leave = OnSurfaceLeave;
  return listener;
}();

void OnPreferredScale(void* Data, wp_fractional_scale_v1*, uint32_t Scale) {
  auto& t = *static_cast<TTopLevel*>(Data);
  gSystem->PreferredScale(t, Scale);
}
const wp_fractional_scale_v1_listener kFractional{OnPreferredScale};

void OnPing(void*, xdg_wm_base* Base, std::uint32_t Serial) {
  xdg_wm_base_pong(Base, Serial);
}
const xdg_wm_base_listener kWmBase{OnPing};

void OnShellConfigure(void* Data, xdg_surface*, std::uint32_t Serial) {
  gSystem->ShellConfigure(*static_cast<TTopLevel*>(Data), Serial);
}
const xdg_surface_listener kShell{OnShellConfigure};

// The states matter only to a frame the program draws: its look, its resize border, and none
// while fullscreen. The client area takes the size given whatever the state; a box keeps its own.
void OnToplevelConfigure(void* Data, xdg_toplevel*, std::int32_t Width, std::int32_t Height,
                         wl_array* States) {
  auto& t = *static_cast<TTopLevel*>(Data);
  t.ProposedWidth = Width, t.ProposedHeight = Height;
  TFrame::TState state;
  const auto* s = static_cast<const std::uint32_t*>(States->data);
  for (std::size_t i = 0; i < States->size / sizeof *s; ++i) {
    state.Active |= s[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
    state.Maximized |= s[i] == XDG_TOPLEVEL_STATE_MAXIMIZED;
    state.Fullscreen |= s[i] == XDG_TOPLEVEL_STATE_FULLSCREEN;
    state.Tiled |= s[i] >= XDG_TOPLEVEL_STATE_TILED_LEFT && s[i] <= XDG_TOPLEVEL_STATE_TILED_BOTTOM;
  }
  t.ProposedState = state;
}
void OnToplevelClose(void* Data, xdg_toplevel*) {
  events::CloseRequested(*static_cast<TTopLevel*>(Data)->Form);
}
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel{OnToplevelConfigure, OnToplevelClose, OnToplevelBounds,
                                      OnToplevelCapabilities};

void OnDecorationConfigure(void* Data, zxdg_toplevel_decoration_v1*, std::uint32_t Mode) {
  static_cast<TTopLevel*>(Data)->DecorationMode = Mode;
}
const zxdg_toplevel_decoration_v1_listener kDecoration{OnDecorationConfigure};

// The app id names the installed desktop entry (midline.desktop), and with it the icon: fixed, so
// that a copy of the program under another name keeps them.
constexpr const char* kAppId = "midline";

// Paints one control into its top-level's buffer: coordinates are the control's own, clipped to
// its rectangle.
class TBufferPainter : public TPainter {
 public:
  TBufferPainter(TWaylandSystem& System, TText& Text, const TPixelMap& Map, const TRect& Area)
      : FSystem(System), FText(Text), FMap(Map), FArea(Area) {}

  TFontMetrics FontMetrics(const TFont& Font) override { return FSystem.FontMetrics(Font); }
  int TextWidth(const TFont& Font, std::string_view Text) override {
    return FSystem.TextWidth(Font, Text);
  }

  void FillRect(const TRect& Rect, TRGB Color) override {
    const TRect r =
        Clipped({FArea.Left + Rect.Left, FArea.Top + Rect.Top, Rect.Width, Rect.Height});
    const std::uint32_t pixel = ToPixel(Color);
    for (int y = r.Top; y < r.Top + r.Height; ++y)
      std::fill_n(FMap.Pixels + static_cast<std::ptrdiff_t>(y) * FMap.Stride + r.Left, r.Width,
                  pixel);
  }

  void SetPixel(int X, int Y, TRGB Color) override {
    const int x = FArea.Left + X, y = FArea.Top + Y;
    if (Clipped(FArea).Contains(x, y))
      FMap.Pixels[static_cast<std::ptrdiff_t>(y) * FMap.Stride + x] = ToPixel(Color);
  }

  void DrawText(const TFont& Font, int X, int Baseline, std::string_view Text, TRGB Color,
                const TRect& Clip) override {
    const TRect clip =
        Clipped({FArea.Left + Clip.Left, FArea.Top + Clip.Top, Clip.Width, Clip.Height});
    if (clip.Empty()) return;
    FText.Draw(Font, FArea.Left + X, FArea.Top + Baseline, Text, Color, clip, FMap);
  }

 private:
  // R within the control's rectangle and the buffer.
  TRect Clipped(const TRect& R) const {
    return Intersection(Intersection(R, FArea), {0, 0, FMap.Width, FMap.Height});
  }

  TWaylandSystem& FSystem;
  TText& FText;
  TPixelMap FMap;
  TRect FArea;
};

TRect ControlRect(const TControl& C) {
  return {C.Left, C.Top, C.Width, C.Height};
}

}  // namespace

TBuffer::~TBuffer() {
  if (Buffer) wl_buffer_destroy(Buffer);
  if (Map.Pixels) munmap(Map.Pixels, Bytes);
}

namespace {

// How long a pixel write waits for the compositor to give a buffer back: it does within a frame
// or two, and within a second even on a machine loaded many times over.
constexpr std::chrono::milliseconds kReleaseWait{2000};

}  // namespace

TBuffer* TWaylandSystem::NewBuffer(int Width, int Height, bool Alpha) {
  // The same words for every window: a box that fails as its form did says nothing new.
  const std::string picture = "the window's picture";
  // wl_shm takes a pool's size as a signed 32-bit number.
  const std::int64_t bytes = std::int64_t{Width} * Height * 4;
  if (Width <= 0 || Height <= 0 || bytes > INT32_MAX)
    throw EOutOfResources("Cannot make the window's picture of " + std::to_string(Width) + " x " +
                          std::to_string(Height) + " pixels: a Wayland compositor takes at most " +
                          "2 GiB");
  auto b = std::make_unique<TBuffer>();
  const std::size_t stride = static_cast<std::size_t>(Width) * 4;
  b->Bytes = static_cast<std::size_t>(bytes);
  const int fd = memfd_create("midline-buffer", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(b->Bytes)) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    const std::string why = linuxui::DescriptorLimit(error);
    throw EOutOfResources("Cannot make " + picture + (why.empty() ? "" : ": " + why));
  }
  // libwayland sends the pool's descriptor as a copy of it; one it cannot make breaks the
  // connection, so the copy is tried first, while a failure is still this picture's alone.
  if (const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0); copy >= 0) {
    close(copy);
  } else {
    const std::string why = linuxui::DescriptorLimit(errno);
    close(fd);
    throw EOutOfResources("Cannot make " + picture + (why.empty() ? "" : ": " + why));
  }
  void* pixels = mmap(nullptr, b->Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    const int mapError = errno;
    close(fd);
    const std::string why = mapError == ENOMEM ? linuxui::AddressSpaceLimit() : "";
    throw EOutOfResources("Cannot map " + picture + " into memory" +
                          (why.empty() ? "" : ": " + why));
  }
  b->Map = {static_cast<std::uint32_t*>(pixels), Width, Height, Width};
  wl_shm_pool* pool = wl_shm_create_pool(FShm, fd, static_cast<int32_t>(bytes));
  b->Buffer = wl_shm_pool_create_buffer(pool, 0, Width, Height, static_cast<int32_t>(stride),
                                        Alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(b->Buffer), FBufferQueue);
  wl_buffer_add_listener(b->Buffer, &kBuffer, b.get());
  return b.release();
}

void TWaylandSystem::ShellGlobal(wl_registry* Registry, std::uint32_t Name,
                                 std::string_view Interface, std::uint32_t Version) {
  if (Interface == xdg_wm_base_interface.name && !FWmBase) {
    FWmBase = static_cast<xdg_wm_base*>(wl_registry_bind(Registry, Name, &xdg_wm_base_interface,
                                                         std::min<std::uint32_t>(Version, 5)));
    xdg_wm_base_add_listener(FWmBase, &kWmBase, this);
  } else if (Interface == zxdg_decoration_manager_v1_interface.name && !FDecorations) {
    FDecorations = static_cast<zxdg_decoration_manager_v1*>(
        wl_registry_bind(Registry, Name, &zxdg_decoration_manager_v1_interface, 1));
  }
}

void TWaylandSystem::DestroyShellGlobals() {
  if (FDecorations) zxdg_decoration_manager_v1_destroy(FDecorations);
  if (FWmBase) xdg_wm_base_destroy(FWmBase);
  FDecorations = nullptr, FWmBase = nullptr;
  if (gSystem == this) gSystem = nullptr;  // from Disconnect: no window's listener runs again
}

// T's fractional scale and viewport, on both frame paths: they belong to the surface, whichever
// role it has.
void TWaylandSystem::CreateScale(TTopLevel& T) {
  T.Viewport = wp_viewporter_get_viewport(FViewporter, T.Surface);
  T.Fractional = wp_fractional_scale_manager_v1_get_fractional_scale(FFractionalScales, T.Surface);
  wp_fractional_scale_v1_add_listener(T.Fractional, &kFractional, &T);
}

// The toplevel asks for the compositor's frame where it offers one; where it offers none, or
// answers that the client draws it, the program draws its own (ApplyFrame).
void TWaylandSystem::CreateShell(TTopLevel& T) {
  T.Shell = xdg_wm_base_get_xdg_surface(FWmBase, T.Surface);
  xdg_surface_add_listener(T.Shell, &kShell, &T);
  T.Toplevel = xdg_surface_get_toplevel(T.Shell);
  xdg_toplevel_add_listener(T.Toplevel, &kToplevel, &T);
  if (FDecorations) {
    T.Decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(FDecorations, T.Toplevel);
    zxdg_toplevel_decoration_v1_add_listener(T.Decoration, &kDecoration, &T);
    zxdg_toplevel_decoration_v1_set_mode(T.Decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
}

TTopLevel* TWaylandSystem::CreateTopLevel(TForm& Form, TTopLevel* Owner, bool Dialog) {
  gSystem = this;
  auto t = std::make_unique<TTopLevel>();
  t->Kind = Dialog ? TWindow::Dialog : TWindow::Form;
  t->Control = &Form;
  t->Form = &Form;
  t->Top = t.get();
  t->Owner = Owner;
  t->Fixed = Dialog;
  t->FormWidth = Form.Width, t->FormHeight = Form.Height;
  t->Scale = InitialScale();
  t->Surface = wl_compositor_create_surface(FCompositor);
  wl_surface_add_listener(t->Surface, &kSurface, this);
  if (t->Scale.Fractional) CreateScale(*t);
  CreateShell(*t);
  xdg_toplevel_set_title(t->Toplevel, ValidUtf8(Form.Caption).c_str());
  xdg_toplevel_set_app_id(t->Toplevel, kAppId);
  if (Dialog) {
    const int width = std::max(1, t->Scale.BoxLogical(Form.Width));
    const int height = std::max(1, t->Scale.BoxLogical(Form.Height));
    xdg_toplevel_set_min_size(t->Toplevel, width, height);
    xdg_toplevel_set_max_size(t->Toplevel, width, height);
    SetParent(*t);
  }
  FSurfaces[t->Surface] = t.get();
  FTops.push_back(t.get());
  return t.release();
}

// A box stays with its form.
void TWaylandSystem::SetParent(TTopLevel& Box) {
  if (Box.Owner && Box.Owner->Toplevel && Box.Toplevel)
    xdg_toplevel_set_parent(Box.Toplevel, Box.Owner->Toplevel);
}

void TWaylandSystem::DestroyShell(TTopLevel& T) {
  if (T.Decoration) zxdg_toplevel_decoration_v1_destroy(T.Decoration);
  if (T.Toplevel) xdg_toplevel_destroy(T.Toplevel);
  if (T.Shell) xdg_surface_destroy(T.Shell);
  T.Decoration = nullptr, T.Toplevel = nullptr, T.Shell = nullptr;
}

void TWaylandSystem::DestroyScale(TTopLevel& T) {
  if (T.Fractional) wp_fractional_scale_v1_destroy(T.Fractional);
  if (T.Viewport) wp_viewport_destroy(T.Viewport);
  T.Fractional = nullptr, T.Viewport = nullptr;
}

void TWaylandSystem::ShellConfigure(TTopLevel& T, std::uint32_t Serial) {
  // The size proposed is the window's: the program's own title bar comes off it.
  const int title = TitleLogical(T);
  int width = T.ProposedWidth;
  int height = T.ProposedHeight > 0 ? std::max(1, T.ProposedHeight - title) : 0;
  // Left to choose its size coming back from maximised or tiled, the window takes the one it
  // had before.
  const TFrame::TState& state = T.ProposedState;
  const bool floating = !state.Maximized && !state.Fullscreen && !state.Tiled;
  if ((width <= 0 || height <= 0) && floating && T.FloatingWidth > 0)
    width = T.FloatingWidth, height = T.FloatingHeight;
  Configure(T, width, height, width > 0 && height > 0);
  if (floating) T.FloatingWidth = T.Width, T.FloatingHeight = T.Height;
  // A size whose picture cannot be had is not acknowledged until it can be (Reallocate): the
  // window keeps committing the old picture under the old configure. A compositor that takes
  // the size a floating window commits after acknowledging as the one it chose (sway 1.10)
  // would otherwise ask for the old size from then on, and the resize would be lost.
  if (T.Current && !T.PictureAtSize()) {
    T.Unacked = Serial;
  } else {
    T.Unacked.reset();
    xdg_surface_ack_configure(T.Shell, Serial);
  }
  ApplyFrame(T);
}

TNativeWindow* TWaylandSystem::CreateForm(TForm& Form) {
  TTopLevel* t = CreateTopLevel(Form, nullptr, false);
  // The first commit, without a buffer, asks for the first configure: the compositor answers
  // while the program opens its fonts, which it does only now. The window shows only once the
  // core shows it.
  wl_surface_commit(t->Surface);
  if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) Fatal();
  try {
    FText.CheckFontsAvailable();
  } catch (const std::exception& e) {
    DestroyWindow(t);
    throw ENoFont(Described(e));  // one line: a box could not be drawn either
  }
  return t;
}

// The form's own size changes only with the desktop's text scale (its logical size does not
// follow the outputs' scale): where the compositor leaves the size to the program, the window
// takes the new one. Whatever changed, the picture is erased as a resize erases it, in the
// colours of the scheme now, and the frame painted anew.
void TWaylandSystem::Rescaled(TNativeWindow& Form) {
  auto& t = static_cast<TTopLevel&>(Form);
  const bool resized = t.FormWidth != t.Form->Width || t.FormHeight != t.Form->Height;
  t.FormWidth = t.Form->Width, t.FormHeight = t.Form->Height;
  const TFrame::TState& s = t.ProposedState;
  const bool floating = !s.Maximized && !s.Fullscreen && !s.Tiled;
  bool erased = false;
  if (t.Configured && resized && floating && !t.Fixed) {
    const int width = t.Width, height = t.Height;
    Configure(t, t.Form->Width, std::max(1, t.Form->Height - TitleLogical(t)), true);
    erased = t.Width != width || t.Height != height;  // Configure made a new picture then
    t.FloatingWidth = t.Width, t.FloatingHeight = t.Height;
  }
  if (t.Configured && !erased) Reallocate(t);
  if (t.Own) t.Own->Dirty = true;
  if (t.Configured) ApplyFrame(t);
  for (TWindow* c : t.Children) c->Dirty = true;
}

TNativeWindow* TWaylandSystem::CreateDialog(TForm& Box, TForm* Owner) {
  TTopLevel* owner = nullptr;
  if (Owner && Owner->Handle()) owner = static_cast<TWindow*>(Owner->Handle())->Top;
  return CreateTopLevel(Box, owner, true);
}

TNativeWindow* TWaylandSystem::CreateControl(TNativeWindow& Parent, TControl& Control,
                                             TControlKind Kind) {
  // A control is a rectangle of its form's buffer, not a surface of its own.
  TTopLevel* top = static_cast<TWindow&>(Parent).Top;
  FontMetrics(*top->Form->Font());  // a font that cannot be had stops start-up here
  auto* w = new TWindow;
  w->Kind = TWindow::Child;
  w->Control = &Control;
  w->ControlKind = Kind;
  w->Top = top;
  w->Dirty = true;
  top->Children.push_back(w);
  return w;
}

void TWaylandSystem::DestroyWindow(TNativeWindow* Window) noexcept {
  if (!Window) return;
  auto* w = static_cast<TWindow*>(Window);
  if (FCaptured == w || (FCaptured && FCaptured->Top == w)) FCaptured = nullptr;
  if (FTouched == w || (FTouched && FTouched->Top == w)) FTouched = nullptr;
  if (w->Kind == TWindow::Child) {
    std::erase(w->Top->Children, w);
    delete w;
    return;
  }
  auto* t = static_cast<TTopLevel*>(w);
  for (TWindow* c : t->Children) {
    c->Top = nullptr;
    delete c;
  }
  for (TTopLevel* other : FTops)
    if (other->Owner == t) other->Owner = nullptr;
  if (FPointerTop == t) FPointerTop = nullptr;
  if (FTouchTop == t) FTouchTop = nullptr;
  if (FPointerFrame == t) FPointerFrame = nullptr;
  if (FTouchFrame == t) FTouchFrame = nullptr;
  if (FKeyboardTop == t) FKeyboardTop = nullptr;
  std::erase(FTops, t);
  FSurfaces.erase(t->Surface);
  if (FDisplay) {
    DestroyFrame(*t);
    DestroyShell(*t);
    DestroyScale(*t);
    wl_surface_destroy(t->Surface);
  }
  delete t;
}

void TWaylandSystem::ShowForm(TNativeWindow& Window) {
  auto& t = static_cast<TTopLevel&>(Window);
  t.Shown = true;
  wl_surface_commit(t.Surface);  // with no buffer: the compositor answers with a configure
  // The first configure gives the size: the window shows once its first picture is committed.
  if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) Fatal();
}

void TWaylandSystem::HideForm(TNativeWindow& Window) {
  auto& t = static_cast<TTopLevel&>(Window);
  if (FCaptured && FCaptured->Top == &t) FCaptured = nullptr;
  if (FTouched && FTouched->Top == &t) FTouched = nullptr;
  if (FTouchFrame == &t) {
    FTouchFrame = nullptr;
    t.Own->Frame.Cancel();
  }
  t.Shown = false;
  // A surface without a buffer is unmapped.
  wl_surface_attach(t.Surface, nullptr, 0, 0);
  wl_surface_commit(t.Surface);
  t.Configured = false;
  t.Unacked.reset();  // the compositor forgets the configures of an unmapped window
  if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) Fatal();
}

// The client area as the compositor has it, in its logical pixels: the surface's own
// coordinates, which pointer positions come in too. No client learns where it is on the screen.
std::optional<TWindowSystem::TClientPlace> TWaylandSystem::ClientPlace(TNativeWindow& Form) {
  const auto& t = static_cast<TTopLevel&>(Form);
  if (!t.Configured) return std::nullopt;
  if (t.Scale.Fractional) return TClientPlace{{0, 0, t.Width, t.Height}, t.Scale.Per120, 120};
  return TClientPlace{{0, 0, t.Width, t.Height}, t.Scale.Ceiling(), 1};
}

void TWaylandSystem::Invalidate(TNativeWindow& Window) {
  static_cast<TWindow&>(Window).Dirty = true;
}

TTopLevel* TWaylandSystem::TopOf(wl_surface* Surface) {
  auto it = FSurfaces.find(Surface);
  return it == FSurfaces.end() ? nullptr : it->second;
}

TTopLevel* TWaylandSystem::WindowOf(wl_surface* Surface) {
  TTopLevel* t = TopOf(Surface);
  return t ? t : FrameOf(Surface);
}

void TWaylandSystem::Configure(TTopLevel& T, int Width, int Height, bool HasSize) {
  int width = T.Width, height = T.Height;
  if (!T.Fixed && HasSize && Width > 0 && Height > 0) {
    width = Width, height = Height;
  } else if (T.Fixed) {
    width = T.Scale.BoxLogical(T.Form->Width);
    height = T.Scale.BoxLogical(T.Form->Height);
  } else if (width <= 0 || height <= 0) {
    // The layout's outer size: the client area's under the compositor's frame; frame and client
    // area together where the program draws the frame, as a window manager's frame and the
    // client have on X11.
    width = T.Form->Width, height = T.Form->Height - TitleLogical(T);
  }
  // Device pixels stay within the range every coordinate is kept to, and within what the
  // outputs can show: a window sized beyond the screen gets no picture of gigabytes.
  const int most = std::max(1, T.Scale.MaxLogical(ScreenSpan()));
  width = std::clamp(width, 1, most);
  height = std::clamp(height, 1, most);
  T.NeedsCommit = true;  // the acknowledged configure applies with the surface's next commit
  const bool changed = !T.Configured || width != T.Width || height != T.Height || !T.Current ||
                       T.Current->Map.Width != T.Scale.Device(width) ||
                       T.Current->Map.Height != T.Scale.Device(height);
  T.Width = width, T.Height = height;
  T.Configured = true;
  if (changed) Reallocate(T);
}

void TWaylandSystem::SurfaceOutputs(wl_surface* Surface, wl_output* Output, bool Entered) {
  TTopLevel* t = TopOf(Surface);
  if (!t) return;
  if (Output) {
    std::erase(t->Outputs, Output);
    if (Entered) t->Outputs.push_back(Output);
  }
  // A fractional scale comes with the surface's own preferred scale, not from its outputs.
  if (t->Scale.Fractional) return;
  int scale = 0;
  for (const TOutput& o : FOutputs)
    if (std::find(t->Outputs.begin(), t->Outputs.end(), o.Output) != t->Outputs.end())
      scale = std::max(scale, o.Scale);
  if (scale == 0) scale = OutputsScale();
  SetScale(*t, TScale::Integer(scale));
}

void TWaylandSystem::PreferredScale(TTopLevel& T, std::uint32_t Per120) {
  // From a quarter up to 8, the largest integer scale taken too.
  const int scale = static_cast<int>(std::clamp<std::uint32_t>(Per120, 30, 8 * 120));
  FLastFraction = scale;
  SetScale(T, TScale::Fraction(scale));
}

void TWaylandSystem::SetScale(TTopLevel& T, TScale Scale) {
  if (Scale == T.Scale) return;
  T.Scale = Scale;
  // The buffer is in device pixels: a new one, without the line, which is never rescaled. The
  // form's font and controls follow the new density through the core's rule.
  if (T.Configured) Reallocate(T);
  if (T.Configured) ApplyFrame(T);
  if (T.Kind == TWindow::Form) events::DensityChanged(*T.Form, Scale.PixelsPerInch());
}

void TWaylandSystem::Reallocate(TTopLevel& T) {
  const int width = T.Scale.Device(T.Width), height = T.Scale.Device(T.Height);
  // From a listener, which may not throw: a picture that cannot be had is told from the loop
  // (PaintAndCommit), and the window keeps the one it has.
  std::unique_ptr<TBuffer> fresh;
  try {
    fresh.reset(NewBuffer(width, height));
  } catch (const std::exception& e) {
    NotePictureFailure(T, Described(e));
    return;
  }
  PictureRecovered(T);
  // The configure whose size this is applies with the commit of this picture.
  if (T.Unacked) xdg_surface_ack_configure(T.Shell, *std::exchange(T.Unacked, std::nullopt));
  T.Buffers.clear();
  T.Buffers.push_back(std::move(fresh));
  T.Current = T.Buffers.back().get();
  // A new picture is the form's colour alone: what was drawn before is gone.
  std::fill_n(T.Current->Map.Pixels, static_cast<std::size_t>(width) * height,
              ToPixel(ColorToRGB(T.Form->Color)));
  T.Damage = {};
  T.Damage.Add(0, 0, width, height);
  if (T.Scale.Fractional) {
    // One buffer pixel per device pixel, shown at the logical size.
    if (FCompositorVersion >= 3) wl_surface_set_buffer_scale(T.Surface, 1);
    wp_viewport_set_destination(T.Viewport, T.Width, T.Height);
  } else if (FCompositorVersion >= 3) {
    wl_surface_set_buffer_scale(T.Surface, T.Scale.Ceiling());
  }
  for (TWindow* c : T.Children) c->Dirty = true;
}

void TWaylandSystem::ShowError(TForm* Owner, const std::string& Caption,
                               const std::string& Message) {
  const bool outer = std::exchange(FBoxRefused, false);
  TWindowSystem::ShowError(Owner, Caption, Message);
  // The same failure again (the sunken button's paint, then the press) is not told again.
  if (std::exchange(FBoxRefused, outer) && std::exchange(FLastRefused, Message) != Message)
    std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Message.c_str());
}

TBuffer* TWaylandSystem::BufferToPaint(TTopLevel& T) {
  if (!T.Configured || !T.Current) return nullptr;
  // A size whose picture could not be had (told once, from the loop) is tried again at the first
  // write after each commit, a press's or a repaint's: the window takes its size as soon as the
  // picture can be had, and no write since the commit, which the new picture would lose, is
  // lost. Until then the writes go to the picture it has.
  if (T.Damage.Empty() && !T.PictureAtSize()) {
    Reallocate(T);
    if (T.PictureAtSize()) ApplyFrame(T);  // a frame the program draws follows the picture
  }
  if (!T.Current->Busy) return T.Current;
  // The compositor holds the latest picture: bring a free buffer up to date and draw there.
  auto free = [&]() -> TBuffer* {
    for (auto& b : T.Buffers)
      if (!b->Busy) return b.get();
    return nullptr;
  };
  TBuffer* next = free();
  if (!next && T.Buffers.size() < 3) {
    std::unique_ptr<TBuffer> b;
    try {
      b.reset(NewBuffer(T.Current->Map.Width, T.Current->Map.Height));
    } catch (const std::exception& e) {
      NotePictureFailure(T, Described(e));
      throw;
    }
    PictureRecovered(T);
    b->Missed.Add(0, 0, b->Map.Width, b->Map.Height);
    T.Buffers.push_back(std::move(b));
    next = T.Buffers.back().get();
  }
  // Only the buffers' own releases are dispatched here: no input is handled mid-write. A
  // compositor that keeps every buffer fails this write after a while, as a paint that cannot be
  // had; it never stops the program.
  const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
  while (!next) {
    if (!AwaitBufferRelease(deadline)) {
      NotePictureFailure(T, "The Wayland compositor has not given back any of the window's " +
                                std::to_string(T.Buffers.size()) + " pictures in " +
                                std::to_string(kReleaseWait.count()) + " ms");
      throw EOutOfResources(T.Failure);
    }
    next = free();
  }
  const TBox& m = next->Missed;
  if (!m.Empty()) {
    const TPixelMap& from = T.Current->Map;
    for (int y = m.Top; y < m.Bottom; ++y)
      std::memcpy(next->Map.Pixels + static_cast<std::ptrdiff_t>(y) * next->Map.Stride + m.Left,
                  from.Pixels + static_cast<std::ptrdiff_t>(y) * from.Stride + m.Left,
                  static_cast<std::size_t>(m.Right - m.Left) * 4);
  }
  next->Missed = {};
  T.Current = next;
  return next;
}

bool TTopLevel::PictureAtSize() const {
  return Current && Current->Map.Width == Scale.Device(Width) &&
         Current->Map.Height == Scale.Device(Height);
}

void TWaylandSystem::NotePictureFailure(TTopLevel& T, const std::string& Why) {
  if (Why != T.Failure) T.Failure = Why, T.FailureTold = false;
}

// A failure after this, even in the same words, is a new one and told again, here and in the
// core.
void TWaylandSystem::PictureRecovered(TTopLevel& T) {
  if (T.Failure.empty()) return;
  T.Failure.clear(), T.FailureTold = false;
  FLastRefused.clear();
  events::PaintRecovered();
}

void TWaylandSystem::TellPictureFailure(TTopLevel& T) {
  if (!std::exchange(T.FailureTold, true)) events::PaintFailed(T.Failure.c_str());
}

bool TWaylandSystem::AwaitBufferRelease(std::chrono::steady_clock::time_point Deadline) {
  for (;;) {
    if (wl_display_prepare_read_queue(FDisplay, FBufferQueue) != 0) {
      if (wl_display_dispatch_queue_pending(FDisplay, FBufferQueue) < 0) Fatal();
      return true;
    }
    if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(FDisplay);
      Fatal();
    }
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               Deadline - std::chrono::steady_clock::now())
                               .count();
    pollfd fd{wl_display_get_fd(FDisplay), POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX)));
    if (ready > 0) {
      if (wl_display_read_events(FDisplay) < 0) Fatal();
      if (wl_display_dispatch_queue_pending(FDisplay, FBufferQueue) < 0) Fatal();
      return true;
    }
    const bool interrupted = ready < 0 && errno == EINTR;
    wl_display_cancel_read(FDisplay);
    if (!interrupted || std::chrono::steady_clock::now() >= Deadline) return false;
  }
}

void TWaylandSystem::SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) {
  auto& t = static_cast<TTopLevel&>(Form);
  if (!t.Current || X < 0 || Y < 0 || X >= t.Current->Map.Width || Y >= t.Current->Map.Height)
    return;
  TBuffer* b = nullptr;
  try {
    b = BufferToPaint(t);
  } catch (...) {
    t.FailureTold = true;  // the press fails with it, and its box tells it
    throw;
  }
  if (!b) return;
  b->Map.Pixels[static_cast<std::ptrdiff_t>(Y) * b->Map.Stride + X] = ToPixel(Color);
  t.Damage.Add(X, Y, 1, 1);
}

void TWaylandSystem::PaintControl(TWindow& W) {
  TTopLevel& t = *W.Top;
  TBuffer* b = nullptr;
  try {
    b = BufferToPaint(t);
  } catch (const std::exception&) {
    // Painted again with the next change. The failure is told once: a press that failed for
    // the same picture has told it already.
    TellPictureFailure(t);
    return;
  }
  // After Target, which marks every control for painting when it takes a new size's picture.
  W.Dirty = false;
  if (!b) return;
  const TRect area = ControlRect(*W.Control);
  TBufferPainter painter(*this, FText, b->Map, area);
  events::Paint(*W.Control, painter);
  t.Damage.Add(std::max(0, area.Left), std::max(0, area.Top),
               std::min(area.Left + area.Width, b->Map.Width) - std::max(0, area.Left),
               std::min(area.Top + area.Height, b->Map.Height) - std::max(0, area.Top));
}

void TWaylandSystem::PaintAndCommit() {
  // Painting may close windows (a failure shows a box): walk a copy.
  const std::vector<TTopLevel*> tops = FTops;
  for (TTopLevel* t : tops) {
    if (std::find(FTops.begin(), FTops.end(), t) == FTops.end()) continue;
    // The frame first, where a picture that cannot be had is told with the window's own.
    if (t->Configured && t->Current && t->Shown) PaintFrame(*t);
    if (!t->Failure.empty() && !t->FailureTold) {
      if (t->Current) {
        TellPictureFailure(*t);  // the window keeps the picture it had
      } else if (t->Kind == TWindow::Form) {
        Fatal(t->Failure);  // a form that never had a picture: start-up failed
      } else {
        // A box that cannot be shown is not waited for: ShowError tells its message instead.
        t->FailureTold = true;
        FBoxRefused = true;
        events::CloseRequested(*t->Form);
        continue;
      }
      if (std::find(FTops.begin(), FTops.end(), t) == FTops.end()) continue;
    }
    if (!t->Configured) continue;
    const std::vector<TWindow*> children = t->Children;
    for (TWindow* c : children)
      if (c->Dirty && std::find(t->Children.begin(), t->Children.end(), c) != t->Children.end())
        PaintControl(*c);
  }
  for (TTopLevel* t : FTops) {
    if (!t->Configured || !t->Current || !t->Shown) continue;
    if (t->Damage.Empty()) {
      if (std::exchange(t->NeedsCommit, false)) wl_surface_commit(t->Surface);
      continue;
    }
    t->NeedsCommit = false;
    for (auto& b : t->Buffers)
      if (b.get() != t->Current) b->Missed.Add(t->Damage);
    const TBox& d = t->Damage;
    wl_surface_attach(t->Surface, t->Current->Buffer, 0, 0);
    if (FCompositorVersion >= 4) {
      wl_surface_damage_buffer(t->Surface, d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top);
    } else {
      // Surface coordinates: every logical pixel the damaged device pixels touch.
      const TScale& s = t->Scale;
      const int left = s.MaxLogical(d.Left), top = s.MaxLogical(d.Top);
      wl_surface_damage(t->Surface, left, top, s.Logical(d.Right) - left,
                        s.Logical(d.Bottom) - top);
    }
    if (t->Kind == TWindow::Form) RequestFrameCallback(*t);
    // A box at start-up (a layout that cannot be read) waits for the user, not the compositor.
    if (t->Kind != TWindow::Form) linuxui::EndStartupDeadline();
    wl_surface_commit(t->Surface);
    if (t->Kind == TWindow::Form) Activate(*t);
    t->Current->Busy = true;
    t->Damage = {};
  }
}

}  // namespace wayland
