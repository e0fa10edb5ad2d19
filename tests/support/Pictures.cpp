// SPDX-License-Identifier: MIT
#include "tests/support/Pictures.h"

#include <algorithm>
#include <sstream>

// Lays the expected picture out as one flag per pixel, then compares the screen with it row by
// row, searching Skip only for pixels that differ.
std::string PictureDifferences(const xdriver::TImage& Picture, const TPlottedPixels& Black,
                               const std::vector<xdriver::TRect>& Skip, std::uint32_t Face) {
  if (Picture.Width == 0) return "no picture";
  std::vector<bool> black(Picture.Pixels.size());
  // Points outside are dropped before indexing: in a picture 4 wide, (2, 1) is index 6, but (4, 0)
  // would mark index 4, the next row's start.
  for (const auto& [x, y] : Black)
    if (x >= 0 && y >= 0 && x < Picture.Width && y < Picture.Height)
      black[static_cast<std::size_t>(y * Picture.Width + x)] = true;
  std::ostringstream out;
  int wrong = 0;
  for (int y = 0; y < Picture.Height; ++y)
    for (int x = 0; x < Picture.Width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * Picture.Width + x);
      const std::uint32_t want = black[i] ? xdriver::Rgb(0, 0, 0) : Face;
      if (Picture.Pixels[i] == want) continue;
      if (std::any_of(Skip.begin(), Skip.end(),
                      [&](const xdriver::TRect& r) { return r.Contains(x, y); }))
        continue;
      // Counting goes on past the five pixels spelled out.
      if (++wrong <= 5)
        out << "(" << x << ", " << y << ") is #" << std::hex << Picture.Pixels[i] << std::dec
            << "; ";
    }
  if (wrong) out << wrong << " pixels differ";
  return out.str();
}
