// SPDX-License-Identifier: MIT
// TFont: the description of a font; the window system matches it to an installed face.
#pragma once

#include <cstdint>
#include <string>

#include "ui/Color.h"
#include "ui/Object.h"

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset OEM_CHARSET = 255;

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

class TFont : public TObject {
 public:
  TFontCharset Charset = DEFAULT_CHARSET;
  TColor Color = clWindowText;
  // Negative: character height in pixels without internal leading; positive: cell height.
  int Height = -11;
  std::string Name = "MS Sans Serif";
  TFontStyles Style = 0;

  void Assign(const TFont& Source) {
    Charset = Source.Charset;
    Color = Source.Color;
    Height = Source.Height;
    Name = Source.Name;
    Style = Source.Style;
  }
};
