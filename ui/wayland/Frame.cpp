// SPDX-License-Identifier: MIT
// The frame the program draws where the compositor draws none: the core's TFrame painted into a
// subsurface below the client area's surface, its pointer input turned into the compositor's
// move, resize and window menu, and the window geometry over title bar and client area.
//
// A subsurface rather than the client area's own buffer: the client area keeps its surface, its
// XRGB buffers and its coordinates (pointer positions, the line's pixels, the accessibility
// extents, damage) whether a frame is there or not, and the compositor tells frame and client
// area apart for input itself. The frame's buffer spans the transparent resize border too; only
// the title bar's rows are ever written, so the rest of it costs no memory.
#include "ui/wayland/Libraries.h"

#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/WindowEvents.h"
#include "ui/wayland/Wayland.h"

namespace wayland {
namespace {

// Paints in frame coordinates straight into the frame's buffer, opaque.
class TFramePainter : public TPainter {
 public:
  TFramePainter(TWaylandSystem& System, TText& Text, const TPixelMap& Map)
      : FSystem(System), FText(Text), FMap(Map) {}

  TFontMetrics FontMetrics(const TFont& Font) override { return FSystem.FontMetrics(Font); }
  int TextWidth(const TFont& Font, std::string_view Text) override {
    return FSystem.TextWidth(Font, Text);
  }
  void FillRect(const TRect& Rect, TRGB Color) override {
    const TRect r = Clipped(Rect);
    const std::uint32_t pixel = ToPixel(Color) | 0xFF000000u;
    for (int y = r.Top; y < r.Top + r.Height; ++y)
      std::fill_n(FMap.Pixels + static_cast<std::ptrdiff_t>(y) * FMap.Stride + r.Left, r.Width,
                  pixel);
  }
  void SetPixel(int X, int Y, TRGB Color) override { FillRect({X, Y, 1, 1}, Color); }
  void DrawText(const TFont& Font, int X, int Baseline, std::string_view Text, TRGB Color,
                const TRect& Clip) override {
    const TRect clip = Clipped(Clip);
    if (clip.Empty()) return;
    // Text blends into what is there, which the title bar has made opaque; it keeps no alpha
    // of its own, so the alpha is put back over the clip.
    FText.Draw(Font, X, Baseline, Text, Color, clip, FMap);
    for (int y = clip.Top; y < clip.Top + clip.Height; ++y) {
      std::uint32_t* row = FMap.Pixels + static_cast<std::ptrdiff_t>(y) * FMap.Stride;
      for (int x = clip.Left; x < clip.Left + clip.Width; ++x) row[x] |= 0xFF000000u;
    }
  }

 private:
  TRect Clipped(const TRect& R) const { return Intersection(R, {0, 0, FMap.Width, FMap.Height}); }

  TWaylandSystem& FSystem;
  TText& FText;
  TPixelMap FMap;
};

std::uint32_t ResizeEdge(TFramePart Edge) {
  switch (Edge) {
    case TFramePart::Top:
      return XDG_TOPLEVEL_RESIZE_EDGE_TOP;
    case TFramePart::Bottom:
      return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM;
    case TFramePart::Left:
      return XDG_TOPLEVEL_RESIZE_EDGE_LEFT;
    case TFramePart::Right:
      return XDG_TOPLEVEL_RESIZE_EDGE_RIGHT;
    case TFramePart::TopLeft:
      return XDG_TOPLEVEL_RESIZE_EDGE_TOP_LEFT;
    case TFramePart::TopRight:
      return XDG_TOPLEVEL_RESIZE_EDGE_TOP_RIGHT;
    case TFramePart::BottomLeft:
      return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_LEFT;
    case TFramePart::BottomRight:
      return XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_RIGHT;
    default:
      return XDG_TOPLEVEL_RESIZE_EDGE_NONE;
  }
}

// The cursor theme's name for the pointer over Part: the edge it would resize.
const char* CursorFor(TFramePart Part) {
  switch (Part) {
    case TFramePart::Top:
      return "top_side";
    case TFramePart::Bottom:
      return "bottom_side";
    case TFramePart::Left:
      return "left_side";
    case TFramePart::Right:
      return "right_side";
    case TFramePart::TopLeft:
      return "top_left_corner";
    case TFramePart::TopRight:
      return "top_right_corner";
    case TFramePart::BottomLeft:
      return "bottom_left_corner";
    case TFramePart::BottomRight:
      return "bottom_right_corner";
    default:
      return "left_ptr";
  }
}

}  // namespace

bool TWaylandSystem::DrawsFrame(const TTopLevel& T) const {
  if (!FSubcompositor || T.ProposedState.Fullscreen) return false;
  // No answer counts as none: a window without a close button is no window to give a person.
  return !T.Decoration || T.DecorationMode != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
}

int TWaylandSystem::TitleLogical(TTopLevel& T) {
  if (!DrawsFrame(T)) return 0;
  TFrame f(T.Kind == TWindow::Dialog ? TFrame::Box : TFrame::Form);
  f.SetPixelsPerInch(T.Scale.PixelsPerInch());
  f.SetState(T.ProposedState);
  return T.Scale.Logical(f.TitleHeight());
}

void TWaylandSystem::ApplyFrame(TTopLevel& T) {
  if (!T.Configured || !T.Current) return;
  T.NeedsCommit = true;
  if (!DrawsFrame(T)) {
    if (T.Own && T.Own->Shown) {
      wl_surface_attach(T.Own->Surface, nullptr, 0, 0);
      wl_surface_commit(T.Own->Surface);
      T.Own->Shown = false;
      T.Own->Frame.Cancel();
    }
    // The geometry goes with the acknowledged configure: the old one stays while a new size's
    // picture cannot be had.
    if (!T.Unacked) xdg_surface_set_window_geometry(T.Shell, 0, 0, T.Width, T.Height);
    if (T.Fixed) {
      xdg_toplevel_set_min_size(T.Toplevel, T.Width, T.Height);
      xdg_toplevel_set_max_size(T.Toplevel, T.Width, T.Height);
    }
    return;
  }
  if (!T.Own) {
    T.Own = std::make_unique<TOwnFrame>(T.Kind == TWindow::Dialog ? TFrame::Box : TFrame::Form);
    TOwnFrame& o = *T.Own;
    o.Surface = wl_compositor_create_surface(FCompositor);
    o.Subsurface = wl_subcompositor_get_subsurface(FSubcompositor, o.Surface, T.Surface);
    // Below the client area, which so takes the pointer where the frame's buffer lies under it.
    wl_subsurface_place_below(o.Subsurface, T.Surface);
    if (T.Viewport) o.Viewport = wp_viewporter_get_viewport(FViewporter, o.Surface);
  }
  TOwnFrame& o = *T.Own;
  TFrame& f = o.Frame;
  bool changed = f.SetPixelsPerInch(T.Scale.PixelsPerInch());
  changed |= f.SetDesktop(DesktopSettings());
  // Active as the compositor says, or while it has the keyboard: a compositor that hands the
  // keyboard back when a box closes may not say the form is activated again.
  TFrame::TState state = T.ProposedState;
  state.Active |= FKeyboardTop == &T;
  changed |= f.SetState(state);
  changed |= f.SetClientSize(T.Current->Map.Width, T.Current->Map.Height);
  const int title = T.Scale.Logical(f.TitleHeight()), border = T.Scale.Logical(f.Border());
  const int x = -border, y = -border - title;
  if (x != o.X || y != o.Y || !o.Shown) wl_subsurface_set_position(o.Subsurface, x, y);
  o.X = x, o.Y = y;
  // Around the picture the client area has: the old one while a new size's cannot be had, which
  // a frame at the new size would stretch.
  const bool atSize = T.PictureAtSize();
  const int width = atSize ? T.Width : T.Scale.Logical(T.Current->Map.Width);
  const int height = atSize ? T.Height : T.Scale.Logical(T.Current->Map.Height);
  o.Width = width + 2 * border, o.Height = height + title + 2 * border;
  o.Dirty |= changed || !o.Shown;
  // The window is the title bar and the client area; the resize border lies outside it.
  if (!T.Unacked) xdg_surface_set_window_geometry(T.Shell, 0, -title, T.Width, T.Height + title);
  if (T.Fixed) {
    xdg_toplevel_set_min_size(T.Toplevel, T.Width, T.Height + title);
    xdg_toplevel_set_max_size(T.Toplevel, T.Width, T.Height + title);
  }
}

void TWaylandSystem::PaintFrame(TTopLevel& T) {
  if (!T.Own || !T.Own->Dirty) return;
  TOwnFrame& o = *T.Own;
  o.Dirty = false;
  if (!DrawsFrame(T)) return;
  const TSize outer = o.Frame.Outer();
  std::erase_if(o.Buffers, [&](const std::unique_ptr<TBuffer>& B) {
    return B->Map.Width != outer.Width || B->Map.Height != outer.Height;
  });
  auto free = [&]() -> TBuffer* {
    for (auto& b : o.Buffers)
      if (!b->Busy) return b.get();
    return nullptr;
  };
  TBuffer* b = free();
  if (!b && o.Buffers.size() < 2) {
    // A frame whose picture cannot be had keeps the one it shows, and the failure is the
    // window's (told once, by PaintAndCommit): tried again at the next flush.
    std::unique_ptr<TBuffer> fresh;
    try {
      fresh.reset(NewBuffer(outer.Width, outer.Height, true));
    } catch (const std::exception& e) {
      o.Dirty = true;
      NotePictureFailure(T, Described(e));
      return;
    }
    o.Buffers.push_back(std::move(fresh));
    b = o.Buffers.back().get();
    if (T.PictureAtSize()) PictureRecovered(T);
  }
  // A compositor that holds both pictures of the frame keeps the old frame on the screen: the
  // wait for one is bounded as a pixel write's is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!b) {
    if (!AwaitBufferRelease(deadline)) return;
    b = free();
  }
  TFramePainter painter(*this, FText, b->Map);
  o.Frame.Paint(painter, *T.Form->Font(), T.Form->Caption);
  wl_surface_attach(o.Surface, b->Buffer, 0, 0);
  if (o.Viewport) {
    if (FCompositorVersion >= 3) wl_surface_set_buffer_scale(o.Surface, 1);
    wp_viewport_set_destination(o.Viewport, o.Width, o.Height);
  } else if (FCompositorVersion >= 3) {
    wl_surface_set_buffer_scale(o.Surface, T.Scale.Ceiling());
  }
  wl_surface_damage(o.Surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(o.Surface);  // shown with the client area's next commit
  b->Busy = true;
  o.Shown = true;
  T.NeedsCommit = true;
}

void TWaylandSystem::DestroyFrame(TTopLevel& T) {
  if (!T.Own) return;
  TOwnFrame& o = *T.Own;
  o.Buffers.clear();
  if (o.Viewport) wp_viewport_destroy(o.Viewport);
  if (o.Subsurface) wl_subsurface_destroy(o.Subsurface);
  if (o.Surface) wl_surface_destroy(o.Surface);
  T.Own.reset();
}

TTopLevel* TWaylandSystem::FrameOf(wl_surface* Surface) {
  for (TTopLevel* t : FTops)
    if (t->Own && t->Own->Surface == Surface) return t;
  return nullptr;
}

int TWaylandSystem::FrameX(const TTopLevel& T, double X) const {
  return DevicePixel(X, T.Own->Width, T.Own->Frame.Outer().Width);
}

int TWaylandSystem::FrameY(const TTopLevel& T, double Y) const {
  return DevicePixel(Y, T.Own->Height, T.Own->Frame.Outer().Height);
}

int TWaylandSystem::FrameX() const {
  return FrameX(*FPointerFrame, FPointerX);
}

int TWaylandSystem::FrameY() const {
  return FrameY(*FPointerFrame, FPointerY);
}

const char* TWaylandSystem::FrameCursor() {
  return CursorFor(FPointerFrame->Own->Frame.HitTest(FrameX(), FrameY()));
}

void TWaylandSystem::FrameMotion() {
  TOwnFrame& o = *FPointerFrame->Own;
  if (o.Frame.Move(FrameX(), FrameY()).Repaint) o.Dirty = true;
  const char* cursor = FrameCursor();
  if (!FCursorName || std::strcmp(cursor, FCursorName) != 0) SetCursor(FPointerSerial, cursor);
}

void TWaylandSystem::FramePointer(TTopLevel& T, std::uint32_t Serial, std::uint32_t Time,
                                  std::uint32_t Button, bool Pressed) {
  const int x = FrameX(), y = FrameY();
  if (Button != BTN_LEFT && Button != BTN_RIGHT && Button != BTN_MIDDLE) return;
  if (!Pressed) {
    // Not the button a finger holds down.
    if (Button == BTN_LEFT && FTouchFrame != &T) FrameResult(T, T.Own->Frame.Release(x, y), Serial);
    return;
  }
  const TFrameButton button = Button == BTN_RIGHT    ? TFrameButton::Secondary
                              : Button == BTN_MIDDLE ? TFrameButton::Middle
                                                     : TFrameButton::Primary;
  FramePress(T, button, x, y, Time, Serial);
}

// A finger is the pointer's left button: the frame's rule is the same for both, and the
// compositor moves or resizes the window with the touch point's serial.
void TWaylandSystem::FrameTouchDown(TTopLevel& T, std::uint32_t Serial, std::uint32_t Time) {
  if (FramePress(T, TFrameButton::Primary, FrameX(T, FTouchX), FrameY(T, FTouchY), Time, Serial))
    FTouchFrame = &T;
}

bool TWaylandSystem::FramePress(TTopLevel& T, TFrameButton Button, int X, int Y, std::uint32_t Time,
                                std::uint32_t Serial) {
  TFrameResult r = T.Own->Frame.Press(Button, X, Y, Time);
  // While a message box is up only it takes input; its owner can still be moved.
  if (!events::TakesInput(*T.Form) && r.Request != TFrameRequest::Move) {
    if (r.Repaint) T.Own->Frame.Cancel();  // only a press of its own: another may hold a button
    return false;
  }
  FrameResult(T, r, Serial);
  return r.Repaint && r.Request == TFrameRequest::None;
}

void TWaylandSystem::FrameResult(TTopLevel& T, const TFrameResult& R, std::uint32_t Serial) {
  if (R.Repaint) T.Own->Dirty = true;
  switch (R.Request) {
    case TFrameRequest::None:
      break;
    case TFrameRequest::Move:
      xdg_toplevel_move(T.Toplevel, FSeat, Serial);
      break;
    case TFrameRequest::Resize:
      xdg_toplevel_resize(T.Toplevel, FSeat, Serial, ResizeEdge(R.Edge));
      break;
    case TFrameRequest::WindowMenu: {
      // In the window geometry's coordinates, whose origin is the title bar's top left.
      const int border = T.Scale.Logical(T.Own->Frame.Border());
      xdg_toplevel_show_window_menu(T.Toplevel, FSeat, Serial,
                                    static_cast<int>(std::lround(FPointerX)) - border,
                                    static_cast<int>(std::lround(FPointerY)) - border);
      break;
    }
    case TFrameRequest::ToggleMaximize:
      if (T.Own->Frame.State().Maximized) {
        xdg_toplevel_unset_maximized(T.Toplevel);
      } else {
        xdg_toplevel_set_maximized(T.Toplevel);
      }
      break;
    case TFrameRequest::Minimize:
      xdg_toplevel_set_minimized(T.Toplevel);
      break;
    case TFrameRequest::Lower:
      break;  // xdg-shell lets no client put its window behind the others
    case TFrameRequest::Close:
      events::CloseRequested(*T.Form);  // last: the form may be gone after it
      break;
  }
}

// Each frame takes the desktop's title bar anew in ApplyFrame, and is painted before the next
// commit where that changed it.
void TWaylandSystem::TitleBarChanged() {
  for (TTopLevel* t : FTops) ApplyFrame(*t);
}

}  // namespace wayland
