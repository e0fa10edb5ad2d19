// SPDX-License-Identifier: MIT
// How both Linux window systems match a TFont to an installed face through fontconfig: the same
// pattern, the same fallback and the same reading of the height, so that text measures the same
// on X11 and on Wayland. Each opens the matched face its own way (Xft, FreeType).
#pragma once

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ui/Exception.h"
#include "ui/Font.h"

namespace platform {

// The face every machine with a font has, for a name that matches nothing.
inline constexpr const char* kFallbackFamily = "sans-serif";

// A new pattern for Family at a character height of PixelSize in Style, before fontconfig's
// substitutions; the caller destroys it.
inline FcPattern* FacePattern(const char* Family, double PixelSize, TFontStyles Style) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, PixelSize);
  FcPatternAddInteger(pattern, FC_WEIGHT, Style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, Style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  return pattern;
}

// The face nearest Font. Open(Family, PixelSize) opens the face fontconfig matches (null when it
// cannot), CellHeight(Face) is its ascent plus descent, Close(Face) closes one not kept. Throws
// EOutOfResources naming the font when no face opens.
template <typename TOpen, typename TCellHeight, typename TClose>
auto OpenNearestFace(const TFont& Font, TOpen Open, TCellHeight CellHeight, TClose Close) {
  // The asked-for face, or else the nearest sans.
  auto nearest = [&](double PixelSize) {
    auto face = Open(Font.Name.c_str(), PixelSize);
    if (!face) face = Open(kFallbackFamily, PixelSize);
    return face;
  };
  // A negative height is the character height, a positive one the cell height (ascent plus
  // descent), which only a face's own metrics turn into a character height.
  constexpr int kDefaultHeight = 11;
  const int height = Font.Height == 0 ? kDefaultHeight : std::abs(Font.Height);
  auto face = nearest(height);
  if (face && Font.Height > 0 && CellHeight(face) != height) {
    const double size = double(height) * height / std::max(1, CellHeight(face));
    if (auto fitted = nearest(size)) {
      Close(face);
      face = std::move(fitted);
    }
  }
  if (!face)
    throw EOutOfResources("Cannot open the font '" + Font.Name + "' nor any " + kFallbackFamily +
                          " face");
  return face;
}

}  // namespace platform
