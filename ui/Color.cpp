// SPDX-License-Identifier: MIT
// Colour names and the classic system colour scheme.
#include "ui/Color.h"

#include <array>
#include <utility>

namespace {

// Holds the colour scheme in use and maps colour identifiers to values. The classic scheme is
// built at compile time and stays current until SetSystemColors replaces it whole; ColorToRGB
// reads it through SystemColors at each call, so later lookups follow the change. Indices not set
// here stay black, as the table starts zeroed.
constexpr TSystemColors MakeClassic() {
  TSystemColors c;
  c.Set(COLOR_ACTIVECAPTION_INDEX, MakeRGB(0, 0, 128));
  c.Set(COLOR_INACTIVECAPTION_INDEX, MakeRGB(128, 128, 128));
  c.Set(COLOR_WINDOW_INDEX, MakeRGB(255, 255, 255));
  c.Set(COLOR_WINDOWFRAME_INDEX, MakeRGB(100, 100, 100));
  c.Set(COLOR_WINDOWTEXT_INDEX, MakeRGB(0, 0, 0));
  c.Set(COLOR_CAPTIONTEXT_INDEX, MakeRGB(255, 255, 255));
  c.Set(COLOR_BTNFACE_INDEX, MakeRGB(240, 240, 240));
  c.Set(COLOR_BTNSHADOW_INDEX, MakeRGB(160, 160, 160));
  c.Set(COLOR_GRAYTEXT_INDEX, MakeRGB(109, 109, 109));
  c.Set(COLOR_BTNTEXT_INDEX, MakeRGB(0, 0, 0));
  c.Set(COLOR_INACTIVECAPTIONTEXT_INDEX, MakeRGB(212, 208, 200));
  c.Set(COLOR_BTNHIGHLIGHT_INDEX, MakeRGB(255, 255, 255));
  c.Set(COLOR_3DDKSHADOW_INDEX, MakeRGB(105, 105, 105));
  c.Set(COLOR_3DLIGHT_INDEX, MakeRGB(227, 227, 227));
  c.Set(COLOR_INFOTEXT_INDEX, MakeRGB(0, 0, 0));
  c.Set(COLOR_INFOBK_INDEX, MakeRGB(255, 255, 225));
  return c;
}

constexpr TSystemColors kClassic = MakeClassic();
// Constant-initialised, so it holds before any static initialiser paints.
constinit TSystemColors gSystemColors = kClassic;

}  // namespace

TSystemColors TSystemColors::Classic() {
  return kClassic;
}

// The reference is to the live scheme, so a later SetSystemColors shows through it; copy it to
// keep the old colours.
const TSystemColors& SystemColors() {
  return gSystemColors;
}

void SetSystemColors(const TSystemColors& Colors) {
  gSystemColors = Colors;
}

// The match is exact, including case: "clbtnface" finds nothing. A system colour comes back
// unresolved, clBtnFace as 0x8000000F, so it still follows the scheme when used.
std::optional<TColor> IdentToColor(std::string_view Ident) {
  // The size must equal the number of entries: more do not compile, and fewer leave blank names at
  // the end that stand for black.
  static constexpr std::array<std::pair<std::string_view, TColor>, 20> kNames{{
      {"clBlack", clBlack},
      {"clMaroon", clMaroon},
      {"clGreen", clGreen},
      {"clNavy", clNavy},
      {"clGray", clGray},
      {"clSilver", clSilver},
      {"clRed", clRed},
      {"clLime", clLime},
      {"clBlue", clBlue},
      {"clWhite", clWhite},
      {"clWindow", clWindow},
      {"clWindowFrame", clWindowFrame},
      {"clWindowText", clWindowText},
      {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},
      {"clGrayText", clGrayText},
      {"clBtnText", clBtnText},
      {"clBtnHighlight", clBtnHighlight},
      {"cl3DDkShadow", cl3DDkShadow},
      {"cl3DLight", cl3DLight},
  }};
  for (const auto& [name, color] : kNames)
    if (name == Ident) return color;
  return std::nullopt;
}
