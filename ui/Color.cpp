// SPDX-License-Identifier: MIT
// Colour names and the classic system colour scheme.
#include "ui/Color.h"

#include <array>
#include <utility>

#include "ui/WindowSystem.h"

TRGB ColorToRGB(TColor Color) {
  if (Color >= 0) return static_cast<TRGB>(Color) & 0xFFFFFF;
  return WindowSystem().SystemColor(Color & 0xFF);
}

TRGB ClassicSystemColor(int Index) {
  switch (Index) {
    case COLOR_WINDOW_INDEX:
      return MakeRGB(255, 255, 255);
    case COLOR_WINDOWFRAME_INDEX:
      return MakeRGB(100, 100, 100);
    case COLOR_WINDOWTEXT_INDEX:
      return MakeRGB(0, 0, 0);
    case COLOR_BTNFACE_INDEX:
      return MakeRGB(240, 240, 240);
    case COLOR_BTNSHADOW_INDEX:
      return MakeRGB(160, 160, 160);
    case COLOR_GRAYTEXT_INDEX:
      return MakeRGB(109, 109, 109);
    case COLOR_BTNTEXT_INDEX:
      return MakeRGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT_INDEX:
      return MakeRGB(255, 255, 255);
    case COLOR_3DDKSHADOW_INDEX:
      return MakeRGB(105, 105, 105);
    case COLOR_3DLIGHT_INDEX:
      return MakeRGB(227, 227, 227);
    case COLOR_INFOTEXT_INDEX:
      return MakeRGB(0, 0, 0);
    case COLOR_INFOBK_INDEX:
      return MakeRGB(255, 255, 225);
    default:
      return MakeRGB(0, 0, 0);
  }
}

std::optional<TColor> IdentToColor(std::string_view Ident) {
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
