// The push button: a child window that paints itself as a classic 3-D button and turns pointer
// events into the button's input. Keys reach it through its form.
#include <algorithm>
#include <vector>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

constexpr long kButtonEvents =
    ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | LeaveWindowMask;

// Two one-pixel rings, outer then inner, each lit from the top left: system colour indices.
struct TBevel {
  int OuterTopLeft, OuterBottomRight, InnerTopLeft, InnerBottomRight;
};
constexpr TBevel kRaised{COLOR_BTNHIGHLIGHT_INDEX, COLOR_3DDKSHADOW_INDEX, COLOR_3DLIGHT_INDEX,
                         COLOR_BTNSHADOW_INDEX};
constexpr TBevel kSunken{COLOR_BTNSHADOW_INDEX, COLOR_BTNHIGHLIGHT_INDEX, COLOR_3DDKSHADOW_INDEX,
                         COLOR_3DLIGHT_INDEX};
constexpr int kBevelWidth = 2;

void Fill(::Window Id, int Index, int Left, int Top, int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  TConnection& x = X();
  XSetForeground(x.Dpy, x.Pen, SystemPixel(Index));
  XFillRectangle(x.Dpy, Id, x.Pen, Left, Top, static_cast<unsigned>(Width),
                 static_cast<unsigned>(Height));
}

// The top and left edges stop one pixel short, so the bottom-right colour owns both corners.
void Ring(::Window Id, int Left, int Top, int Width, int Height, int TopLeft, int BottomRight) {
  Fill(Id, TopLeft, Left, Top, Width - 1, 1);
  Fill(Id, TopLeft, Left, Top, 1, Height - 1);
  Fill(Id, BottomRight, Left, Top + Height - 1, Width, 1);
  Fill(Id, BottomRight, Left + Width - 1, Top, 1, Height);
}

void DrawBevel(::Window Id, int Width, int Height, const TBevel& B) {
  Ring(Id, 0, 0, Width, Height, B.OuterTopLeft, B.OuterBottomRight);
  Ring(Id, 1, 1, Width - 2, Height - 2, B.InnerTopLeft, B.InnerBottomRight);
}

// Every other pixel of the rectangle's outline, in a checkerboard phase.
void DrawFocusRect(::Window Id, int Left, int Top, int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  std::vector<XPoint> dots;
  auto dot = [&](int X, int Y) {
    if ((X + Y) % 2 == 0) dots.push_back({static_cast<short>(X), static_cast<short>(Y)});
  };
  const int right = Left + Width - 1, bottom = Top + Height - 1;
  for (int px = Left; px <= right; ++px) dot(px, Top), dot(px, bottom);
  for (int py = Top + 1; py < bottom; ++py) dot(Left, py), dot(right, py);
  TConnection& x = X();
  XSetForeground(x.Dpy, x.Pen, SystemPixel(COLOR_BTNTEXT_INDEX));
  XDrawPoints(x.Dpy, Id, x.Pen, dots.data(), static_cast<int>(dots.size()), CoordModeOrigin);
}

const TFont& FontOf(const TButton& Button) {
  static const TFont kDefault;
  return Button.Parent ? *Button.Parent->Font() : kDefault;
}

bool Inside(const TButton& Button, int X, int Y) {
  return X >= 0 && Y >= 0 && X < std::max(1, Button.Width) && Y < std::max(1, Button.Height);
}

void Input(Window& W, TButtonInput::TKind Kind, bool IsInside = true) {
  auto& button = static_cast<TButton&>(*W.Control);
  Application->Dispatch([&] { button.HandleInput({Kind, IsInside}); });
}

}  // namespace

void PaintButton(Window& W) {
  const auto& button = static_cast<const TButton&>(*W.Control);
  const int width = std::max(1, button.Width), height = std::max(1, button.Height);
  const bool down = button.Down();
  Fill(W.Id, COLOR_BTNFACE_INDEX, 0, 0, width, height);
  DrawBevel(W.Id, width, height, down ? kSunken : kRaised);

  XftFont* font = FontFor(FontOf(button));
  const int shift = down ? 1 : 0;
  const int textX = (width - TextWidth(font, button.Caption)) / 2 + shift;
  const int textY = (height - font->ascent - font->descent) / 2 + font->ascent + shift;
  XRectangle inside{kBevelWidth, kBevelWidth,
                    static_cast<unsigned short>(std::max(0, width - 2 * kBevelWidth)),
                    static_cast<unsigned short>(std::max(0, height - 2 * kBevelWidth))};
  XftDraw* surface = TextSurface(W);
  XftDrawSetClipRectangles(surface, 0, 0, &inside, 1);
  XftDrawStringUtf8(surface, &TextColorOf(backend::SystemColor(COLOR_BTNTEXT_INDEX)), font, textX,
                    textY, reinterpret_cast<const FcChar8*>(button.Caption.data()),
                    static_cast<int>(button.Caption.size()));

  constexpr int kFocusInset = kBevelWidth + 1;
  if (button.Focused())
    DrawFocusRect(W.Id, kFocusInset, kFocusInset, width - 2 * kFocusInset,
                  height - 2 * kFocusInset);
}

void ButtonEvent(Window& W, const XEvent& E) {
  const auto& button = static_cast<const TButton&>(*W.Control);
  switch (E.type) {
    case Expose:
      if (E.xexpose.count == 0) W.Dirty = true;  // the last of a series paints it all
      break;
    case ButtonPress:
      if (E.xbutton.button == Button1)
        Input(W, TButtonInput::MouseDown, Inside(button, E.xbutton.x, E.xbutton.y));
      break;
    case MotionNotify:
      Input(W, TButtonInput::MouseMove, Inside(button, E.xmotion.x, E.xmotion.y));
      break;
    case ButtonRelease:
      if (E.xbutton.button == Button1)
        Input(W, TButtonInput::MouseUp, Inside(button, E.xbutton.x, E.xbutton.y));
      break;
    case LeaveNotify:
      // Another client took the pointer away mid-press: the release will never come here.
      if (E.xcrossing.mode == NotifyGrab) Input(W, TButtonInput::Cancel);
      break;
    default:
      break;
  }
}

}  // namespace x11

namespace backend {

Window* CreateButton(Window* Parent, TButton& Button) {
  using namespace x11;
  FontFor(FontOf(Button));  // a font that cannot be had stops start-up here, not at the paint
  auto* w = new Window;
  w->Kind = Window::Button;
  w->Control = &Button;
  w->Top = Parent->Top;
  w->Id = CreateChild(Parent, Button.Left, Button.Top, Button.Width, Button.Height, Button.Caption,
                      kButtonEvents);
  Register(w);
  return w;
}

}  // namespace backend
