// SPDX-License-Identifier: MIT
// TCanvas: the pixel write, straight to the window.
#include "ui/Canvas.h"

#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/WindowSystem.h"

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  TNativeWindow* window = FOwner.Handle();
  if (!window) throw EInvalidOperation("Canvas does not allow drawing");
  WindowSystem().SetPixel(*window, X, Y, ColorToRGB(Color));
}
