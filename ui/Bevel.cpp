// SPDX-License-Identifier: MIT
// The bevel: highlight, light, shadow and dark shadow in two rings.
#include "ui/Bevel.h"

#include "ui/Color.h"
#include "ui/Painter.h"

namespace {

struct TRings {
  TColor OuterTopLeft, OuterBottomRight, InnerTopLeft, InnerBottomRight;
};
constexpr TRings kRaised{clBtnHighlight, cl3DDkShadow, cl3DLight, clBtnShadow};
constexpr TRings kSunken{clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight};

void Fill(TPainter& P, TColor Color, int Left, int Top, int Width, int Height) {
  if (Width > 0 && Height > 0) P.FillRect({Left, Top, Width, Height}, ColorToRGB(Color));
}

// The top and left edges stop one pixel short, so the bottom-right colour owns both corners.
void Ring(TPainter& P, int Left, int Top, int Width, int Height, TColor TopLeft,
          TColor BottomRight) {
  Fill(P, TopLeft, Left, Top, Width - 1, 1);
  Fill(P, TopLeft, Left, Top, 1, Height - 1);
  Fill(P, BottomRight, Left, Top + Height - 1, Width, 1);
  Fill(P, BottomRight, Left + Width - 1, Top, 1, Height);
}

}  // namespace

void DrawBevel(TPainter& Painter, const TRect& R, bool Sunken) {
  const TRings& b = Sunken ? kSunken : kRaised;
  Ring(Painter, R.Left, R.Top, R.Width, R.Height, b.OuterTopLeft, b.OuterBottomRight);
  Ring(Painter, R.Left + 1, R.Top + 1, R.Width - 2, R.Height - 2, b.InnerTopLeft,
       b.InnerBottomRight);
}
