// SPDX-License-Identifier: MIT
// How both Linux window systems match a TFont to an installed face through fontconfig: the same
// pattern, the same fallback and the same reading of the height, so that text measures the same
// on X11 and on Wayland. Each opens the matched face its own way (Xft, FreeType). And how both
// tell, before any font is opened, that none can be and why.
#pragma once

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/linux/Limits.h"

namespace linuxui {

// The face every machine with a font has, for a name that matches nothing.
inline constexpr const char* kFallbackFamily = "sans-serif";
// A font's character height where it gives none.
inline constexpr int kDefaultHeight = 11;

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

// Whether a font can be had at all, asked once before any is opened: Find() asks fontconfig for
// the fallback face at the default height and says whether it found one. Throws
// EOutOfResources ("No font can be opened: ...") naming the limit the process met, or, with none
// met, that no font is installed.
template <typename TFind>
void CheckFontsAvailable(TFind Find) {
  const auto fail = [](const std::string& Why) {
    throw EOutOfResources("No font can be opened: " + Why);
  };
  // fontconfig reads files; without a file to open it would find no fonts at all. Short of memory
  // while it reads its configuration, it writes a line for each file it could not read and may
  // then crash: it is asked only with room to read it and to cache a font folder anew (a user's
  // first start).
  if (const std::string why = NoFileLeft(); !why.empty()) fail(why);
  if (!AddressSpaceLeft(2 << 20))
    if (const std::string why = AddressSpaceLimit(); !why.empty()) fail(why);
  if (Find()) return;
  // What it may have run out of while it looked: a file, or the room to map a face file whole.
  if (const std::string why = NoFileLeft(); !why.empty()) fail(why);
  if (!AddressSpaceLeft(1 << 20))
    if (const std::string why = AddressSpaceLimit(); !why.empty()) fail(why);
  fail(
      "fontconfig finds no installed font (install one, for example the package "
      "fonts-dejavu-core)");
}

}  // namespace linuxui
