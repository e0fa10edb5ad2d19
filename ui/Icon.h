// SPDX-License-Identifier: MIT
// Decodes an icon file (.ico) into 32-bit ARGB pixels, for window systems that take icons as
// pixel arrays.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct TIconImage {
  int Width = 0;
  int Height = 0;
  // Top row first, each pixel 0xAARRGGBB.
  std::vector<std::uint32_t> Pixels;
};

// Picks the entry closest to Size x Size (larger preferred) among the bitmap entries of 1, 4, 8,
// 24 or 32 bits per pixel. Throws EReadError naming what is wrong.
TIconImage DecodeIcon(std::string_view Bytes, int Size = 32);
