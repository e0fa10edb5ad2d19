// SPDX-License-Identifier: MIT
// TCanvas: the drawing surface of a form's client area. It keeps nothing: every write goes to the
// window at once.
#pragma once

#include "ui/Color.h"
#include "ui/Object.h"

class TForm;

class TCanvas : public TObject {
 public:
  explicit TCanvas(TForm& Owner) : FOwner(Owner) {}

  // Throws EInvalidOperation "Canvas does not allow drawing" while the form has no window.
  void SetPixel(int X, int Y, TColor Color);

 private:
  TForm& FOwner;
};
