// SPDX-License-Identifier: MIT
// Text for the Wayland backend: faces matched through fontconfig as the X11 backend matches them,
// rasterised by FreeType into 8-bit coverage and blended into 32-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Painter.h"

class TFont;

namespace wayland {

// A 32-bit XRGB picture in memory, Stride pixels a row.
struct TPixelMap {
  std::uint32_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
  int Stride = 0;
};

class TText {
 public:
  TText();
  ~TText();
  TText(const TText&) = delete;
  TText& operator=(const TText&) = delete;

  // Opens the fallback face once, so that a machine without any font fails at start-up.
  void CheckFontsAvailable();
  // The face nearest Font; throws EOutOfResources when none opens.
  TFontMetrics Metrics(const TFont& Font);
  int Width(const TFont& Font, std::string_view Text);
  // Text with its baseline at (X, Baseline) of Target, only inside Clip (Target's coordinates).
  void Draw(const TFont& Font, int X, int Baseline, std::string_view Text, TRGB Color,
            const TRect& Clip, const TPixelMap& Target);

 private:
  struct TState;
  std::unique_ptr<TState> FFonts;  // FreeType and the faces opened with it
};

// An RGB value as the XRGB8888 pixel wl_shm takes.
constexpr std::uint32_t ToPixel(TRGB Color) {
  return std::uint32_t{GetRValue(Color)} << 16 | std::uint32_t{GetGValue(Color)} << 8 |
         GetBValue(Color);
}

}  // namespace wayland
