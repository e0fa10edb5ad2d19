// SPDX-License-Identifier: MIT
// How the end-to-end tests compare a screen with what a person should see there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/PlottedLine.h"
#include "tools/xdrive/XDriver.h"

// "" when Picture is Face everywhere outside the Skip rectangles except for exactly the Black
// pixels, which are black; else what differs, briefly (the first few pixels and the count).
std::string PictureDifferences(const xdriver::TImage& Picture, const TPlottedPixels& Black,
                               const std::vector<xdriver::TRect>& Skip, std::uint32_t Face);
