// SPDX-License-Identifier: MIT
// The line plotter.
#include "plot/MidpointLine.h"

#include <cstdint>

#include "app/Unit1.h"

namespace {

// |A - B| > 1, without the overflow a 32-bit difference could have.
bool FarApart(int A, int B) {
  const std::int64_t d = std::int64_t{A} - B;
  return d > 1 || d < -1;
}

// (A + B) / 2, truncated toward zero as 32-bit division would; the result always fits.
int Midpoint(int A, int B) {
  return static_cast<int>((std::int64_t{A} + B) / 2);
}

}  // namespace

void DrawMidpointLine(int X1, int Y1, int X2, int Y2) {
  if (FarApart(X1, X2) || FarApart(Y1, Y2)) {
    const int MX = Midpoint(X1, X2);
    const int MY = Midpoint(Y1, Y2);
    DrawMidpointLine(X1, Y1, MX, MY);
    DrawMidpointLine(MX, MY, X2, Y2);
  } else {
    Form1->Canvas()->SetPixel(X1, Y1, clBlack);
    Form1->Canvas()->SetPixel(X2, Y2, clBlack);
  }
}
