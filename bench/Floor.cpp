// SPDX-License-Identifier: MIT
// The floor midline is measured against: the same window, button and line written directly on
// Xlib, with the caption through Xft as midline draws it, and nothing else. Whatever midline
// spends beyond this program is the cost of its object layer.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// State shared by all the functions below: Open fills it once, painting and event handling read
// it, and main frees the X resources at the end.
struct TFloor {
  Display* Dpy = nullptr;
  Visual* Vis = nullptr;
  Colormap Cmap = 0;
  Window Form = 0;
  Window Button = 0;
  GC Pen = nullptr;
  XftFont* Font = nullptr;
  XftDraw* Draw = nullptr;
  XftColor Text{};
  Atom DeleteWindow = 0;
  // The button looks sunken only while Pressed and Inside both hold, so dragging off it with the
  // button held raises it again.
  bool Pressed = false;
  bool Inside = false;
};

TFloor F;

// TrueColor visuals only, as on every X server midline meets.
unsigned long Pixel(unsigned R, unsigned G, unsigned B) {
  // Scales an 8-bit value to the mask's width, then moves it into place. For mask 0xF800, shift is
  // 11 and bits is 5, so 240 becomes 30 and then 0xF000. Masks may have at most 8 bits.
  auto channel = [](unsigned V, unsigned long Mask) {
    const int shift = std::countr_zero(Mask);
    const int bits = std::popcount(Mask);
    return (static_cast<unsigned long>(V) >> (8 - bits) << shift) & Mask;
  };
  return channel(R, F.Vis->red_mask) | channel(G, F.Vis->green_mask) | channel(B, F.Vis->blue_mask);
}

// Halves the segment until both differences are at most 1, then writes both ends, so inner joints
// are written twice. (0,0)-(3,2) splits at (1,1) and (2,1): six writes on four pixels. A
// difference of 2 or more has its midpoint strictly between, which ends the recursion.
void Line(int X1, int Y1, int X2, int Y2) {
  if (std::abs(X1 - X2) > 1 || std::abs(Y1 - Y2) > 1) {
    const int mx = (X1 + X2) / 2, my = (Y1 + Y2) / 2;
    Line(X1, Y1, mx, my);
    Line(mx, my, X2, Y2);
  } else {
    XDrawPoint(F.Dpy, F.Form, F.Pen, X1, Y1);
    XDrawPoint(F.Dpy, F.Form, F.Pen, X2, Y2);
  }
}

// The top and left lines stop one pixel short, leaving the top-right and bottom-left corners to
// the BottomRight colour. With W 75 and Inset 0, r is 74 and the top line ends at 73.
void Edge(int Inset, unsigned long TopLeft, unsigned long BottomRight, int W, int H) {
  const int r = W - 1 - Inset, b = H - 1 - Inset;
  XSetForeground(F.Dpy, F.Pen, TopLeft);
  XDrawLine(F.Dpy, F.Button, F.Pen, Inset, Inset, r - 1, Inset);
  XDrawLine(F.Dpy, F.Button, F.Pen, Inset, Inset, Inset, b - 1);
  XSetForeground(F.Dpy, F.Pen, BottomRight);
  XDrawLine(F.Dpy, F.Button, F.Pen, Inset, b, r, b);
  XDrawLine(F.Dpy, F.Button, F.Pen, r, Inset, r, b);
}

// A classic push button: two bevel rings, the caption (one pixel down and right when sunken),
// the dotted focus rectangle.
void PaintButton() {
  const int w = 75, h = 25;
  const bool down = F.Pressed && F.Inside;
  // Refills the face colour, or the caption's previous position would show through when it shifts.
  XClearWindow(F.Dpy, F.Button);
  const unsigned long white = Pixel(255, 255, 255), light = Pixel(227, 227, 227);
  const unsigned long shadow = Pixel(160, 160, 160), dark = Pixel(105, 105, 105);
  Edge(0, down ? shadow : white, down ? white : dark, w, h);
  Edge(1, down ? dark : light, down ? light : shadow, w, h);
  const char* caption = "Button1";
  const int length = static_cast<int>(std::strlen(caption));
  XGlyphInfo extents;
  XftTextExtentsUtf8(F.Dpy, F.Font, reinterpret_cast<const FcChar8*>(caption), length, &extents);
  // As an int, down is 0 or 1: a caption advancing 41 pixels starts at 17 raised and 18 sunken.
  // The y below is the baseline, not the top.
  const int x = (w - extents.xOff) / 2 + down;
  const int y = (h - (F.Font->ascent + F.Font->descent)) / 2 + F.Font->ascent + down;
  XftDrawStringUtf8(F.Draw, &F.Text, F.Font, x, y, reinterpret_cast<const FcChar8*>(caption),
                    length);
  XSetForeground(F.Dpy, F.Pen, 0);
  XSetLineAttributes(F.Dpy, F.Pen, 0, LineOnOffDash, CapButt, JoinMiter);
  // XDrawRectangle reaches x + width, so this spans 3 to 71 across and 3 to 21 down, three pixels
  // in from each side.
  XDrawRectangle(F.Dpy, F.Button, F.Pen, 3, 3, w - 7, h - 7);
  // The pen is shared, so without this the next bevel would be dashed too.
  XSetLineAttributes(F.Dpy, F.Pen, 0, LineSolid, CapButt, JoinMiter);
}

void Open() {
  F.Dpy = XOpenDisplay(nullptr);
  if (!F.Dpy) {
    std::fprintf(stderr, "floor: cannot open display '%s'\n", XDisplayName(nullptr));
    std::exit(1);
  }
  const int screen = DefaultScreen(F.Dpy);
  // Must be set before the first call to Pixel, which reads its masks.
  F.Vis = DefaultVisual(F.Dpy, screen);
  F.Cmap = DefaultColormap(F.Dpy, screen);
  const unsigned long face = Pixel(240, 240, 240);

  XSetWindowAttributes a{};
  a.background_pixel = face;
  a.event_mask = StructureNotifyMask;
  F.Form = XCreateWindow(F.Dpy, RootWindow(F.Dpy, screen), 192, 114, 870, 640, 0, CopyFromParent,
                         InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
  XStoreName(F.Dpy, F.Form, "Form1");
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = 192, hints.y = 114, hints.width = 870, hints.height = 640;
  XSetWMNormalHints(F.Dpy, F.Form, &hints);
  // With this protocol the window manager sends a ClientMessage on closing, which lets main leave
  // its loop and clean up.
  F.DeleteWindow = XInternAtom(F.Dpy, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(F.Dpy, F.Form, &F.DeleteWindow, 1);

  // The background stays the face colour from above; only the event mask changes.
  a.event_mask =
      ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
  F.Button = XCreateWindow(F.Dpy, F.Form, 512, 88, 75, 25, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixel | CWEventMask, &a);
  XStoreName(F.Dpy, F.Button, "Button1");  // how the driver finds it
  F.Pen = XCreateGC(F.Dpy, F.Form, 0, nullptr);
  const char dots[] = {1, 1};
  XSetDashes(F.Dpy, F.Pen, 0, dots, 2);
  XMapSubwindows(F.Dpy, F.Form);
  XMapWindow(F.Dpy, F.Form);
  XFlush(F.Dpy);  // the server maps the window while fontconfig reads its caches

  // Expose events arriving meanwhile wait in the queue until main's loop, so PaintButton finds
  // Font and Draw ready.
  F.Font = XftFontOpen(F.Dpy, screen, XFT_FAMILY, XftTypeString, "MS Sans Serif", XFT_PIXEL_SIZE,
                       XftTypeDouble, 11.0, nullptr);
  if (!F.Font) {
    std::fprintf(stderr, "floor: no font\n");
    std::exit(1);
  }
  F.Draw = XftDrawCreate(F.Dpy, F.Button, F.Vis, F.Cmap);
  XRenderColor black{0, 0, 0, 0xFFFF};
  XftColorAllocValue(F.Dpy, F.Vis, F.Cmap, &black, &F.Text);
}

// False once the window is closed.
bool Handle(const XEvent& E) {
  switch (E.type) {
    case Expose:
      // Only the last Expose of a series paints, since PaintButton redraws the whole button.
      if (E.xexpose.count == 0) PaintButton();
      break;
    case ButtonPress:
      if (E.xbutton.button != Button1) break;
      F.Pressed = F.Inside = true;
      PaintButton();
      break;
    case ButtonRelease:
      // The server's automatic grab delivers the release here even when the pointer has left the
      // button; the line is drawn only if it is still inside.
      if (E.xbutton.button != Button1 || !F.Pressed) break;
      F.Pressed = false;
      PaintButton();
      if (F.Inside) {
        XSetForeground(F.Dpy, F.Pen, 0);
        Line(0, 0, 340, 260);
      }
      break;
    case EnterNotify:
    case LeaveNotify:
      F.Inside = E.type == EnterNotify;
      if (F.Pressed) PaintButton();
      break;
    case ClientMessage:
      return static_cast<Atom>(E.xclient.data.l[0]) != F.DeleteWindow;
  }
  return true;
}

}  // namespace

int main() {
  Open();
  // XNextEvent flushes pending requests before it blocks; Handle's result alone decides whether to
  // go on.
  for (XEvent e; XNextEvent(F.Dpy, &e), Handle(e);) {
  }
  XftColorFree(F.Dpy, F.Vis, F.Cmap, &F.Text);
  XftDrawDestroy(F.Draw);
  XftFontClose(F.Dpy, F.Font);
  XFreeGC(F.Dpy, F.Pen);
  XCloseDisplay(F.Dpy);
  return 0;
}
