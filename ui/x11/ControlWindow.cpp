// SPDX-License-Identifier: MIT
// Child windows of a form: the push button and the box's text, which the core paints through an
// Xlib + Xft painter, and the pointer events that reach them. Keys reach them through their form.
#include <algorithm>

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Painter.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

constexpr long kButtonEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | LeaveWindowMask;
constexpr long kTextEvents = ExposureMask;

// Draws on one child window: rectangles and points through the shared graphics context, text
// through the window's XftDraw.
class TX11Painter : public TPainter {
 public:
  explicit TX11Painter(TWindow& W) : FWindow(W), FX(Connection()) {}

  TFontMetrics FontMetrics(const TFont& Font) override {
    XftFont* font = FontFor(Font);
    return {font->ascent, font->descent};
  }
  int TextWidth(const TFont& Font, std::string_view Text) override {
    return x11::TextWidth(FontFor(Font), Text);
  }
  void FillRect(const TRect& R, TRGB Color) override {
    if (R.Empty()) return;
    XSetForeground(FX.Dpy, FX.Pen, PixelOf(Color));
    XFillRectangle(FX.Dpy, FWindow.Id, FX.Pen, R.Left, R.Top, static_cast<unsigned>(R.Width),
                   static_cast<unsigned>(R.Height));
  }
  void SetPixel(int X, int Y, TRGB Color) override {
    // The protocol's coordinates are 16-bit; a window is never larger.
    if (X < -32768 || X > 32767 || Y < -32768 || Y > 32767) return;
    XSetForeground(FX.Dpy, FX.Pen, PixelOf(Color));
    XDrawPoint(FX.Dpy, FWindow.Id, FX.Pen, X, Y);
  }
  void DrawText(const TFont& Font, int X, int Baseline, std::string_view Text, TRGB Color,
                const TRect& Clip) override {
    XftFont* font = FontFor(Font);
    XRectangle clip{static_cast<short>(std::clamp(Clip.Left, -32768, 32767)),
                    static_cast<short>(std::clamp(Clip.Top, -32768, 32767)),
                    static_cast<unsigned short>(std::clamp(Clip.Width, 0, 65535)),
                    static_cast<unsigned short>(std::clamp(Clip.Height, 0, 65535))};
    XftDraw* surface = TextSurface(FWindow);
    XftDrawSetClipRectangles(surface, 0, 0, &clip, 1);
    // Xft stops at the first malformed byte: it is given the text as the core decodes it.
    const std::string text = ValidUtf8(Text);
    XftDrawStringUtf8(surface, &TextColorOf(Color), font, X, Baseline,
                      reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()));
  }

 private:
  TWindow& FWindow;
  TConnection& FX;
};

}  // namespace

TWindow* CreateControlWindow(TWindow& Parent, TControl& Control, TControlKind Kind) {
  auto* w = new TWindow;
  w->Kind = TWindow::Child;
  w->ControlKind = Kind;
  w->Control = &Control;
  w->Top = Parent.Top;
  w->Id =
      CreateChild(Parent, Control.Left, Control.Top, Control.Width, Control.Height, Control.Caption,
                  Kind == TControlKind::PushButton ? kButtonEvents : kTextEvents);
  Register(w);
  return w;
}

void PaintControl(TWindow& W) {
  W.Dirty = false;
  TX11Painter painter(W);
  events::Paint(*W.Control, painter);
}

void ControlEvent(TWindow& W, const XEvent& E) {
  TControl& control = *W.Control;
  switch (E.type) {
    case Expose:
      if (E.xexpose.count == 0) W.Dirty = true;  // the last of a series paints it all
      break;
    case ButtonPress:
      if (E.xbutton.button == Button1)
        events::Pointer(control, TPointerAction::Press, E.xbutton.x, E.xbutton.y);
      break;
    case MotionNotify:
      events::Pointer(control, TPointerAction::Move, E.xmotion.x, E.xmotion.y);
      break;
    case ButtonRelease:
      if (E.xbutton.button == Button1)
        events::Pointer(control, TPointerAction::Release, E.xbutton.x, E.xbutton.y);
      break;
    case LeaveNotify:
      // Another client took the pointer away mid-press: the release will never come here.
      if (E.xcrossing.mode == NotifyGrab) events::PointerLost(control);
      break;
    default:
      break;
  }
}

}  // namespace x11
