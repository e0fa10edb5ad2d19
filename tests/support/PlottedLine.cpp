// SPDX-License-Identifier: MIT
// The plotter's pixels, from a short-lived application on the headless backend.
#include "tests/support/PlottedLine.h"

#include "app/Unit1.h"
#include "plot/MidpointLine.h"
#include "ui/Application.h"
#include "ui/headless/Headless.h"

TPlottedPixels PlottedPixels(int X1, int Y1, int X2, int Y2) {
  headless::Reset();
  TPlottedPixels pixels;
  {
    TApplication app;  // its end resets Form1
    Application = &app;
    app.CreateForm(Form1);
    DrawMidpointLine(X1, Y1, X2, Y2);
    for (const auto& w : headless::WindowOf(*Form1).Writes) pixels.emplace(w.X, w.Y);
  }
  Application = nullptr;
  return pixels;
}

const TPlottedPixels& ButtonLine() {
  static const TPlottedPixels line = PlottedPixels(0, 0, 340, 260);
  return line;
}
