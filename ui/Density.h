// SPDX-License-Identifier: MIT
// The density rule: how a form's layout, made at one screen density, is shown at another. Every
// density is scaled from the layout as it was loaded, never from an earlier result, so going
// back to a density gives back exactly what it gave before.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/Geometry.h"

// A form's layout at one density: the density and text height it is made for, the font's
// height, the form's place and outer size, and each control's place and size in the form.
struct TDensityLayout {
  int PixelsPerInch = 96;
  int TextHeight = 13;
  int FontHeight = -11;
  TRect Form;
  std::vector<TRect> Controls;
  bool operator==(const TDensityLayout&) const = default;
};

// A length made for From pixels per inch at PixelsPerInch: by the ratio of the densities, rounded
// half away from zero, within the range sizes are kept to. The font's height and the program's
// own frame scale by it.
int ScaledLength(int Value, int PixelsPerInch, int From = 96);

// The font's height at PixelsPerInch: the loaded one by the ratio of the densities.
int ScaledFontHeight(const TDensityLayout& Loaded, int PixelsPerInch);

// Where and how the layout is shown.
struct TDensityTarget {
  int PixelsPerInch = 96;
  // The height of a line of the font at ScaledFontHeight, as the window system measures it.
  int TextHeight = 13;
  // The form's own size is in device pixels and scales with its controls; false where the
  // window system scales the form's size to the density itself (logical pixels).
  bool ScaleFormSize = true;
  // A scaled form that would not fit is held to this area (the screen's work area).
  std::optional<TRect> WorkArea;
  // The density the font is made for: PixelsPerInch by the desktop's text scale; 0 when the same.
  int FontPixelsPerInch = 0;
  // Where the window system scales the form's size itself and the font has a density of its own:
  // the text height at PixelsPerInch (the loaded one at the loaded density), which the form's own
  // size follows TextHeight from.
  int ScreenTextHeight = 0;
};

// The density the font is made for at Target.
inline int FontDensity(const TDensityTarget& Target) {
  return Target.FontPixelsPerInch > 0 ? Target.FontPixelsPerInch : Target.PixelsPerInch;
}

// The layout at Target. Where the font's density is the loaded one it is the loaded layout itself.
// Elsewhere the controls, and the form's size where it is in device pixels, scale by the ratio of
// the text heights, rounded to nearest (a form in logical pixels follows the text scale alone, by
// TextHeight to ScreenTextHeight); the form's position does not, but a scaled form that does not
// fit the work area is made as large as it and moved into it.
TDensityLayout ScaleLayout(const TDensityLayout& Loaded, const TDensityTarget& Target);

// The layout a form takes at Target: ScaleLayout's, except that a form in device pixels that
// would not fit the work area at the font's density is laid out for the highest font density at
// which it does (no lower than the loaded one), then moved into the area. Held axis by axis
// instead, it would lose its proportions and cut off the controls at its far edges; kept larger
// than the area, part of it would lie off the screen out of reach. TextHeightAt measures a line
// of the font at a density (the font's height there by ScaledFontHeight), as TextHeight is.
TDensityLayout FitLayout(const TDensityLayout& Loaded, const TDensityTarget& Target,
                         const std::function<int(int PixelsPerInch)>& TextHeightAt);
