// SPDX-License-Identifier: MIT
// The icon decoder: the stored MAINICON, and damaged icons that must fail cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/Icon.h"

namespace {

std::string StoredIcon() {
  return std::string(*FindEmbeddedResource("MAINICON"));
}

TEST(Icon, StoredIconIs32By32InItsColours) {
  const TIconImage icon = DecodeIcon(StoredIcon());
  ASSERT_EQ(icon.Width, 32);
  ASSERT_EQ(icon.Height, 32);
  ASSERT_EQ(icon.Pixels.size(), 32u * 32u);
  auto at = [&](int x, int y) { return icon.Pixels[y * 32 + x]; };
  EXPECT_EQ(at(0, 0), 0x00000000u) << "corners are transparent";
  EXPECT_EQ(at(1, 2), 0xFF000000u) << "black frame";
  EXPECT_EQ(at(5, 5), 0xFF000080u) << "navy title bar";
  EXPECT_EQ(at(10, 20), 0xFFC0C0C0u) << "silver face";
  EXPECT_EQ(at(3, 9), 0xFF000000u) << "the line starts at the client's corner";
}

void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(Icon, DamagedIconsAreReadErrors) {
  const std::string good = StoredIcon();
  // Every truncation, and a table of single-field corruptions of the 32-pixel image, the first
  // entry, whose header starts where that entry says.
  const std::size_t header = static_cast<unsigned char>(good[6 + 12]);
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_THROW(DecodeIcon(good.substr(0, cut)), EReadError) << "cut at " << cut;

  struct TCorruption {
    std::string Name;
    std::size_t At;
    std::uint32_t Value;
    std::string Message;
  };
  const std::vector<TCorruption> cases = {
      {"NotAnIcon", 2, 2, "Invalid icon: not an icon file"},
      {"EntryBeyondTheData", 6 + 12, 0xFFFFFF00u, "Invalid icon: data ends early"},
      {"HugeEntryLength", 6 + 8, 0xFFFFFFFFu, "Invalid icon: data ends early"},
      {"HugeWidth", header + 4, 0x7FFFFFFFu, "Invalid icon: bad image size"},
      {"NegativeHeight", header + 8, 0xFFFFFFC0u, "Invalid icon: bad image size"},
      {"OddBitDepth", header + 14, 3, "Invalid icon: 3 bits per pixel is not supported"},
      {"Compressed", header + 16, 2, "Invalid icon: compressed images are not supported"},
      {"TinyHeader", header, 12, "Invalid icon: unsupported image header"},
  };
  for (const TCorruption& c : cases) {
    std::string bad = good;
    if (c.Name == "NotAnIcon") {
      bad[2] = 2;
    } else if (c.Name == "OddBitDepth") {
      bad[c.At] = static_cast<char>(c.Value);
    } else {
      Put32(bad, c.At, c.Value);
    }
    try {
      DecodeIcon(bad);
      ADD_FAILURE() << c.Name << ": decoded";
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Name;
    }
  }
}

}  // namespace
