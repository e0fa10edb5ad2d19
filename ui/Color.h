// SPDX-License-Identifier: MIT
// TColor: a 32-bit colour value. Non-negative values are RGB as 0x00BBGGRR; values with the top
// bit set name a system colour by index, resolved through the core's system colour scheme when
// used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

using TColor = std::int32_t;

inline constexpr TColor clSystemColor = INT32_MIN;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colour indices, as the native window system numbers them.
enum TSysColorIndex : int {
  COLOR_ACTIVECAPTION_INDEX = 2,
  COLOR_INACTIVECAPTION_INDEX = 3,
  COLOR_WINDOW_INDEX = 5,
  COLOR_WINDOWFRAME_INDEX = 6,
  COLOR_WINDOWTEXT_INDEX = 8,
  COLOR_CAPTIONTEXT_INDEX = 9,
  COLOR_BTNFACE_INDEX = 15,
  COLOR_BTNSHADOW_INDEX = 16,
  COLOR_GRAYTEXT_INDEX = 17,
  COLOR_BTNTEXT_INDEX = 18,
  COLOR_INACTIVECAPTIONTEXT_INDEX = 19,
  COLOR_BTNHIGHLIGHT_INDEX = 20,
  COLOR_3DDKSHADOW_INDEX = 21,
  COLOR_3DLIGHT_INDEX = 22,
  COLOR_INFOTEXT_INDEX = 23,
  COLOR_INFOBK_INDEX = 24,
  SYS_COLOR_COUNT = 31,
};

inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW_INDEX;
inline constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME_INDEX;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT_INDEX;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE_INDEX;
inline constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW_INDEX;
inline constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT_INDEX;
inline constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT_INDEX;
inline constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT_INDEX;
inline constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW_INDEX;
inline constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT_INDEX;

// An RGB value as 0x00BBGGRR.
using TRGB = std::uint32_t;

constexpr std::uint8_t GetRValue(TRGB c) {
  return c & 0xFF;
}
constexpr std::uint8_t GetGValue(TRGB c) {
  return (c >> 8) & 0xFF;
}
constexpr std::uint8_t GetBValue(TRGB c) {
  return (c >> 16) & 0xFF;
}
constexpr TRGB MakeRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return r | (g << 8) | (TRGB{b} << 16);
}

// A system colour scheme: the RGB of each system colour index. A value: painting takes one and
// asks nobody.
class TSystemColors {
 public:
  // The classic light-grey scheme, for window systems that have no colour scheme of their own.
  static TSystemColors Classic();

  // An index outside the table is black.
  constexpr TRGB operator[](int Index) const {
    return Index >= 0 && Index < SYS_COLOR_COUNT ? FRGB[Index] : 0;
  }
  constexpr void Set(int Index, TRGB Color) {
    if (Index >= 0 && Index < SYS_COLOR_COUNT) FRGB[Index] = Color & 0xFFFFFF;
  }
  // Plain colours pass unchanged; a system colour is looked up.
  constexpr TRGB ToRGB(TColor Color) const {
    return Color >= 0 ? static_cast<TRGB>(Color) & 0xFFFFFF : (*this)[Color & 0xFF];
  }
  bool operator==(const TSystemColors&) const = default;

 private:
  std::array<TRGB, SYS_COLOR_COUNT> FRGB{};
};

// The scheme the core paints with now (ui/DesktopSettings.h decides which); classic until then.
const TSystemColors& SystemColors();
void SetSystemColors(const TSystemColors& Colors);

// Color through the core's scheme.
inline TRGB ColorToRGB(TColor Color) {
  return SystemColors().ToRGB(Color);
}

// The colour named by an identifier such as "clBtnFace", if there is one.
std::optional<TColor> IdentToColor(std::string_view Ident);
