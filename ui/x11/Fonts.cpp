// SPDX-License-Identifier: MIT
// Fonts and text colours through Xft and fontconfig.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/linux/Faces.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

using TFontKey = std::tuple<std::string, int, TFontStyles>;
std::map<TFontKey, XftFont*> gFonts;
std::map<TRGB, XftColor> gTextColors;          // allocated through Xft
std::map<TRGB, XftColor> gBorrowedTextColors;  // made of the windows' pixels

using linuxui::kFallbackFamily;

// The face fontconfig finds nearest to Family at a character height of PixelSize.
XftFont* OpenFace(const char* Family, double PixelSize, TFontStyles Style) {
  TConnection& x = Connection();
  FcPattern* pattern = linuxui::FacePattern(Family, PixelSize, Style);
  if (x.Vis->c_class != TrueColor) {
    // Composited glyphs come out as solid blocks on a colour-mapped screen: draw them through the
    // core protocol in the text colour's own pixel, which every visual can show.
    FcPatternAddBool(pattern, XFT_RENDER, FcFalse);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcFalse);
  }
  FcResult result;
  FcPattern* match = XftFontMatch(x.Dpy, x.Screen, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  XftFont* font = XftFontOpenPattern(x.Dpy, match);  // the font keeps the pattern
  if (!font) FcPatternDestroy(match);
  return font;
}

}  // namespace

XftFont* FontFor(const TFont& Font) {
  const TFontKey key{Font.Name, Font.Height, Font.Style};
  if (auto it = gFonts.find(key); it != gFonts.end()) return it->second;
  XftFont* font = linuxui::OpenNearestFace(
      Font, [&](const char* Family, double Size) { return OpenFace(Family, Size, Font.Style); },
      [](XftFont* F) { return F->ascent + F->descent; },
      [](XftFont* F) { XftFontClose(Connection().Dpy, F); });
  return gFonts[key] = font;
}

void CheckFontsAvailable() {
  // A match is enough: opening the face as well cost start-up a font file's loading for a font
  // that is closed at once, and the form's own font is opened before its window is mapped anyway.
  linuxui::CheckFontsAvailable([] {
    TConnection& x = Connection();
    FcPattern* pattern = linuxui::FacePattern(kFallbackFamily, linuxui::kDefaultHeight, 0);
    FcResult result;
    FcPattern* match = XftFontMatch(x.Dpy, x.Screen, pattern, &result);
    FcPatternDestroy(pattern);
    if (match) FcPatternDestroy(match);
    return match != nullptr;
  });
}

void CloseFonts() {
  TConnection& x = Connection();
  for (auto& [key, font] : gFonts) XftFontClose(x.Dpy, font);
  gFonts.clear();
  for (auto& [rgb, color] : gTextColors) XftColorFree(x.Dpy, x.Vis, x.Cmap, &color);
  gTextColors.clear();
  gBorrowedTextColors.clear();
}

int TextWidth(XftFont* Font, std::string_view Text) {
  // As drawn (ControlWindow.cpp): valid, as the core decodes it.
  const std::string text = ValidUtf8(Text);
  XGlyphInfo extents{};
  XftTextExtentsUtf8(Connection().Dpy, Font, reinterpret_cast<const FcChar8*>(text.data()),
                     static_cast<int>(text.size()), &extents);
  return extents.xOff;
}

const XftColor& TextColorOf(TRGB Color) {
  if (auto it = gTextColors.find(Color); it != gTextColors.end()) return it->second;
  if (auto it = gBorrowedTextColors.find(Color); it != gBorrowedTextColors.end()) return it->second;
  TConnection& x = Connection();
  const XRenderColor value{static_cast<unsigned short>(GetRValue(Color) * 257),
                           static_cast<unsigned short>(GetGValue(Color) * 257),
                           static_cast<unsigned short>(GetBValue(Color) * 257), 0xFFFF};
  XftColor color{};
  if (XftColorAllocValue(x.Dpy, x.Vis, x.Cmap, &value, &color)) return gTextColors[Color] = color;
  // A full colormap: the nearest pixel the screen has, as the windows' own colours take. It is
  // not Xft's to free.
  color.pixel = PixelOf(Color);
  color.color = value;
  return gBorrowedTextColors[Color] = color;
}

}  // namespace x11
