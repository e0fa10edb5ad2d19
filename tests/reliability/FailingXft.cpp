// SPDX-License-Identifier: MIT
// Test-only libraries preloaded into the program to make Xft refuse what a hostile or exhausted
// server may refuse. Built twice: MIDLINE_REFUSE_COLOURS makes every colour allocation fail, as
// on a full colormap; MIDLINE_REFUSE_DRAWS makes every drawing surface for text fail.
#include <X11/Xft/Xft.h>

extern "C" {

#ifdef MIDLINE_REFUSE_COLOURS
Bool XftColorAllocValue(Display*, Visual*, Colormap, const XRenderColor*, XftColor*) {
  return False;
}
Bool XftColorAllocName(Display*, const Visual*, Colormap, const char*, XftColor*) {
  return False;
}
#endif

#ifdef MIDLINE_REFUSE_DRAWS
XftDraw* XftDrawCreate(Display*, Drawable, Visual*, Colormap) {
  return nullptr;
}
#endif

}  // extern "C"
