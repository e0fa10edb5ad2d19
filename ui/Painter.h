// SPDX-License-Identifier: MIT
// TPainter: what the core needs to draw the controls it paints itself (the push button where
// the window system has none, the message box's text). A backend implements it over one native
// window; coordinates are that window's, (0, 0) its top-left pixel.
#pragma once

#include <string_view>

#include "ui/Color.h"
#include "ui/Geometry.h"

class TFont;

// A face's extent above and below the baseline, in pixels; a line of text is their sum.
struct TFontMetrics {
  int Ascent = 0;
  int Descent = 0;
  int LineHeight() const { return Ascent + Descent; }
};

// Measuring text, also before any window exists (to lay a box out).
class TTextMeasure {
 public:
  virtual ~TTextMeasure() = default;
  // The face nearest Font; throws EOutOfResources when none can be had.
  virtual TFontMetrics FontMetrics(const TFont& Font) = 0;
  // How far Text advances the pen, UTF-8.
  virtual int TextWidth(const TFont& Font, std::string_view Text) = 0;
};

class TPainter : public TTextMeasure {
 public:
  // Parts outside the window are dropped.
  virtual void FillRect(const TRect& Rect, TRGB Color) = 0;
  virtual void SetPixel(int X, int Y, TRGB Color) = 0;
  // Text (UTF-8) with its baseline starting at (X, Baseline), only inside Clip.
  virtual void DrawText(const TFont& Font, int X, int Baseline, std::string_view Text, TRGB Color,
                        const TRect& Clip) = 0;
};
