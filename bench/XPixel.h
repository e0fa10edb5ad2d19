// SPDX-License-Identifier: MIT
// One pixel of an X window as the server shows it, for the X11 benchmarks' waits.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace bench {

// The pixel at X, Y of W as 0xRRGGBB; 0xFFFFFFFF where it cannot be read.
inline std::uint32_t PixelAt(Display* Dpy, Window W, int X, int Y) {
  XImage* image = XGetImage(Dpy, W, X, Y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const auto p = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return p;
}

}  // namespace bench
