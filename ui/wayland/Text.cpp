// SPDX-License-Identifier: MIT
// Faces through fontconfig, glyphs through FreeType, cached per face and character.
#include "ui/wayland/Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/linux/Faces.h"

namespace wayland {
namespace {

using linuxui::kFallbackFamily;

// One rasterised character. Left and Top place the bitmap relative to the pen and the baseline,
// Top counting upwards. Coverage holds Width bytes a row without padding, 0 for none to 255 for
// full. A glyph that could not be loaded keeps all zeros, so it takes no room and draws nothing.
struct TGlyph {
  int Left = 0, Top = 0, Width = 0, Height = 0, Advance = 0;
  std::vector<std::uint8_t> Coverage;
};

// A face owns its FreeType face: however it is dropped (replaced, or a failure on the way to the
// cache), the face is freed with it.
struct TFace {
  TFace() = default;
  ~TFace() {
    if (Face) FT_Done_Face(Face);
  }
  // A copy would hand the same FT_Face to two destructors, which would free it twice.
  TFace(const TFace&) = delete;
  TFace& operator=(const TFace&) = delete;
  FT_Face Face = nullptr;
  FT_Int32 LoadFlags = FT_LOAD_DEFAULT;
  FT_Render_Mode RenderMode = FT_RENDER_MODE_NORMAL;
  TFontMetrics Metrics;
  // GlyphOf hands out references into this map; they outlast later insertions, since a rehash does
  // not move the elements.
  std::unordered_map<char32_t, TGlyph> Glyphs;
};

}  // namespace

struct TText::TState {
  FT_Library Library = nullptr;
  using TKey = std::tuple<std::string, int, TFontStyles>;
  // Keyed by the font as asked for, not by the file it matched, so two names that resolve to one
  // file open it twice. Nothing is evicted before the destructor.
  std::map<TKey, std::unique_ptr<TFace>> Faces;

  ~TState() {
    Faces.clear();  // the faces before the library they belong to
    if (Library) FT_Done_FreeType(Library);
  }

  // The face fontconfig finds nearest to Family at a character height of PixelSize, with the
  // rendering options it gives for it.
  std::unique_ptr<TFace> OpenFace(const char* Family, double PixelSize, TFontStyles Style) {
    FcPattern* pattern = linuxui::FacePattern(Family, PixelSize, Style);
    // FcFontMatch expects both substitutions done on the pattern beforehand: the configuration's
    // rules first, then defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    // These values stand wherever the match lacks a property, because a failed FcPatternGet call
    // leaves its variable alone.
    FcChar8* file = nullptr;
    int index = 0;
    double size = PixelSize;
    FcBool antialias = FcTrue, hinting = FcTrue, autohint = FcFalse;
    int hintStyle = FC_HINT_FULL;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &size);
    FcPatternGetBool(match, FC_ANTIALIAS, 0, &antialias);
    FcPatternGetBool(match, FC_HINTING, 0, &hinting);
    FcPatternGetBool(match, FC_AUTOHINT, 0, &autohint);
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &hintStyle);
    auto face = std::make_unique<TFace>();
    const bool opened =
        file && FT_New_Face(Library, reinterpret_cast<const char*>(file), index, &face->Face) == 0;
    // The file name points into the match, so the match has to live until FT_New_Face has used it.
    FcPatternDestroy(match);
    if (!opened) return nullptr;
    // FreeType takes sizes in 64ths: 12.5 pixels become 800. The zero resolutions below mean 72
    // dpi, where a point is a pixel. Sizes under one pixel are raised to one.
    const auto size26 = static_cast<FT_F26Dot6>(std::lround(std::max(1.0, size) * 64));
    if (FT_Set_Char_Size(face->Face, size26, size26, 0, 0) != 0) return nullptr;
    // The load flags and metrics as Xft derives them, so that text measures the same on X11.
    if (!hinting || hintStyle == FC_HINT_NONE) {
      face->LoadFlags |= FT_LOAD_NO_HINTING;
    } else if (hintStyle == FC_HINT_SLIGHT) {
      face->LoadFlags |= FT_LOAD_TARGET_LIGHT;
    } else if (!antialias) {
      face->LoadFlags |= FT_LOAD_TARGET_MONO;
    }
    if (autohint) face->LoadFlags |= FT_LOAD_FORCE_AUTOHINT;
    face->RenderMode = antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    const FT_Size_Metrics& m = face->Face->size->metrics;
    face->Metrics.Ascent = static_cast<int>(m.ascender >> 6);
    // FreeType's descender is negative below the baseline: -192 shifts to -3, giving a Descent of
    // 3.
    face->Metrics.Descent = static_cast<int>(-(m.descender >> 6));
    return face;
  }

  TFace& FaceFor(const TFont& Font) {
    const TKey key{Font.Name, Font.Height, Font.Style};
    if (auto it = Faces.find(key); it != Faces.end()) return *it->second;
    std::unique_ptr<TFace> face = linuxui::OpenNearestFace(
        Font, [&](const char* Family, double Size) { return OpenFace(Family, Size, Font.Style); },
        [](const std::unique_ptr<TFace>& F) { return F->Metrics.LineHeight(); },
        [](const std::unique_ptr<TFace>&) {});  // a face closes itself
    // The face is stored only once it has opened, so a failure leaves no null entry for the lookup
    // above to dereference. Map nodes stay put, which keeps the returned reference good as more
    // faces come.
    return *(Faces[key] = std::move(face));
  }

  const TGlyph& GlyphOf(TFace& Face, char32_t C) {
    if (auto it = Face.Glyphs.find(C); it != Face.Glyphs.end()) return it->second;
    // The entry goes in before the glyph is loaded, so a failure is cached as well and not tried
    // again at each use. If only the rendering fails, the advance is kept and the text still
    // spaces correctly.
    TGlyph& g = Face.Glyphs[C];
    const FT_UInt index = FT_Get_Char_Index(Face.Face, C);
    if (FT_Load_Glyph(Face.Face, index, Face.LoadFlags) != 0) return g;
    FT_GlyphSlot slot = Face.Face->glyph;
    // The advance is rounded to whole pixels: 467 64ths give 7, 490 give 8.
    g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, Face.RenderMode) != 0) return g;
    const FT_Bitmap& b = slot->bitmap;
    g.Left = slot->bitmap_left;
    g.Top = slot->bitmap_top;
    g.Width = static_cast<int>(b.width);
    g.Height = static_cast<int>(b.rows);
    g.Coverage.resize(static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Height));
    for (int y = 0; y < g.Height; ++y) {
      // Rows are stepped by pitch, as FreeType's rows may be longer than the picture is wide.
      const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
      for (int x = 0; x < g.Width; ++x) {
        // Monochrome rows pack eight pixels a byte, leftmost in the highest bit: x = 10 is bit 5
        // of byte 1. Both kinds end up as 0 to 255, so Draw needs no second path.
        const std::uint8_t a = b.pixel_mode == FT_PIXEL_MODE_MONO
                                   ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                   : row[x];
        g.Coverage[static_cast<std::size_t>(y * g.Width + x)] = a;
      }
    }
    return g;
  }
};

TText::TText() : FFonts(std::make_unique<TState>()) {
  if (FT_Init_FreeType(&FFonts->Library) != 0)
    throw EOutOfResources("Cannot start FreeType, the font rasteriser");
}

// Defined here because the unique_ptr can only delete TState where that type is complete.
TText::~TText() = default;

void TText::CheckFontsAvailable() {
  // The face opened here bypasses the cache and is closed again as soon as it is compared with
  // null.
  linuxui::CheckFontsAvailable(
      [&] { return FFonts->OpenFace(kFallbackFamily, linuxui::kDefaultHeight, 0) != nullptr; });
}

TFontMetrics TText::Metrics(const TFont& Font) {
  return FFonts->FaceFor(Font).Metrics;
}

int TText::Width(const TFont& Font, std::string_view Text) {
  TFace& face = FFonts->FaceFor(Font);
  int width = 0;
  // NextCodePoint moves i on. The sum uses the same rounded advances as Draw, so the measured
  // width is exactly how far Draw's pen travels.
  for (std::size_t i = 0; i < Text.size();)
    width += FFonts->GlyphOf(face, NextCodePoint(Text, i)).Advance;
  return width;
}

void TText::Draw(const TFont& Font, int X, int Baseline, std::string_view Text, TRGB Color,
                 const TRect& Clip, const TPixelMap& Target) {
  TFace& face = FFonts->FaceFor(Font);
  // Clip is cut to the target's bounds, so the loops below cannot write outside the pixels; an
  // empty intersection just runs them zero times.
  const int clipLeft = std::max(0, Clip.Left), clipTop = std::max(0, Clip.Top);
  const int clipRight = std::min(Target.Width, Clip.Left + Clip.Width);
  const int clipBottom = std::min(Target.Height, Clip.Top + Clip.Height);
  const std::uint32_t r = GetRValue(Color), g = GetGValue(Color), b = GetBValue(Color);
  int pen = X;
  for (std::size_t i = 0; i < Text.size();) {
    const TGlyph& glyph = FFonts->GlyphOf(face, NextCodePoint(Text, i));
    const int left = pen + glyph.Left, top = Baseline - glyph.Top;
    for (int y = std::max(top, clipTop); y < std::min(top + glyph.Height, clipBottom); ++y) {
      std::uint32_t* row = Target.Pixels + static_cast<std::ptrdiff_t>(y) * Target.Stride;
      for (int x = std::max(left, clipLeft); x < std::min(left + glyph.Width, clipRight); ++x) {
        const std::uint32_t a =
            glyph.Coverage[static_cast<std::size_t>((y - top) * glyph.Width + (x - left))];
        if (a == 0) continue;
        const std::uint32_t d = row[x];
        // Blends one channel with rounding: source 200 over 100 at coverage 128 gives 38427 / 255
        // = 150. Coverage 255 yields the source exactly.
        auto mix = [a](std::uint32_t Src, std::uint32_t Dst) {
          return (Src * a + Dst * (255 - a) + 127) / 255;
        };
        row[x] = mix(r, d >> 16 & 0xFF) << 16 | mix(g, d >> 8 & 0xFF) << 8 | mix(b, d & 0xFF);
      }
    }
    // The pen moves on even when the glyph was clipped away, so the visible part of a text sits
    // where it would without the clip.
    pen += glyph.Advance;
  }
}

}  // namespace wayland
