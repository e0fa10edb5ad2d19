// Fonts and text colours through Xft and fontconfig.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

using TFontKey = std::tuple<std::string, int, TFontStyles>;
std::map<TFontKey, XftFont*> gFonts;
std::map<TRGB, XftColor> gTextColors;          // allocated through Xft
std::map<TRGB, XftColor> gBorrowedTextColors;  // made of the windows' pixels

constexpr const char* kFallbackFamily = "sans-serif";

// The face fontconfig finds nearest to Family at a character height of PixelSize.
XftFont* OpenFace(const char* Family, double PixelSize, TFontStyles Style) {
  TConnection& x = X();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, PixelSize);
  FcPatternAddInteger(pattern, FC_WEIGHT, Style & fsBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, Style & fsItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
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

// The asked-for face, or else the nearest sans.
XftFont* OpenNearest(const std::string& Name, double PixelSize, TFontStyles Style) {
  if (XftFont* font = OpenFace(Name.c_str(), PixelSize, Style)) return font;
  return OpenFace(kFallbackFamily, PixelSize, Style);
}

XftFont* OpenFont(const TFont& Font) {
  // A negative height is the character height, a positive one the cell height (ascent plus
  // descent), which only a face's own metrics turn into a character height.
  constexpr int kDefaultHeight = 11;
  const int height = Font.Height == 0 ? kDefaultHeight : std::abs(Font.Height);
  XftFont* font = OpenNearest(Font.Name, height, Font.Style);
  if (font && Font.Height > 0 && font->ascent + font->descent != height) {
    const double size = double(height) * height / std::max(1, font->ascent + font->descent);
    if (XftFont* fitted = OpenNearest(Font.Name, size, Font.Style)) {
      XftFontClose(X().Dpy, font);
      font = fitted;
    }
  }
  return font;
}

}  // namespace

XftFont* FontFor(const TFont& Font) {
  const TFontKey key{Font.Name, Font.Height, Font.Style};
  if (auto it = gFonts.find(key); it != gFonts.end()) return it->second;
  XftFont* font = OpenFont(Font);
  if (!font)
    throw EOutOfResources("Cannot open the font '" + Font.Name + "' nor any " + kFallbackFamily +
                          " face");
  return gFonts[key] = font;
}

void CheckFontsAvailable() {
  // fontconfig reads files; without a file to open it would report no fonts at all.
  if (const std::string why = NoFileLeft(); !why.empty())
    throw EOutOfResources("No font can be opened: " + why);
  // A match is enough: opening the face as well cost start-up a font file's loading for a font
  // that is closed at once, and the form's own font is opened before its window is mapped anyway.
  TConnection& x = X();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
  FcResult result;
  FcPattern* match = XftFontMatch(x.Dpy, x.Screen, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match && !NoFileLeft().empty())
    throw EOutOfResources("No font can be opened: " + NoFileLeft());
  if (!match)
    throw EOutOfResources(
        "No font can be opened: fontconfig finds no installed font (install one, for example "
        "the package fonts-dejavu-core)");
  FcPatternDestroy(match);
}

void CloseFonts() {
  TConnection& x = X();
  for (auto& [key, font] : gFonts) XftFontClose(x.Dpy, font);
  gFonts.clear();
  for (auto& [rgb, color] : gTextColors) XftColorFree(x.Dpy, x.Vis, x.Cmap, &color);
  gTextColors.clear();
  gBorrowedTextColors.clear();
}

int TextWidth(XftFont* Font, std::string_view Text) {
  XGlyphInfo extents{};
  XftTextExtentsUtf8(X().Dpy, Font, reinterpret_cast<const FcChar8*>(Text.data()),
                     static_cast<int>(Text.size()), &extents);
  return extents.xOff;
}

const XftColor& TextColorOf(TRGB Color) {
  if (auto it = gTextColors.find(Color); it != gTextColors.end()) return it->second;
  if (auto it = gBorrowedTextColors.find(Color); it != gBorrowedTextColors.end()) return it->second;
  TConnection& x = X();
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
