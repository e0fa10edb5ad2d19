// SPDX-License-Identifier: MIT
// The icon decoder: the stored MAINICON, and damaged icons that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/Icon.h"

namespace {

// Returns a copy of its own, which a test can cut or overwrite without touching the embedded data.
std::string StoredIcon() {
  return std::string(*FindEmbeddedResource("MAINICON"));
}

TEST(Icon, StoredIconIs32By32InItsColours) {
  const TIconImage icon = DecodeIcon(StoredIcon());
  ASSERT_EQ(icon.Width, 32);
  ASSERT_EQ(icon.Height, 32);
  // Has to hold before any pixel is read, as the lookup below does not check its index.
  ASSERT_EQ(icon.Pixels.size(), 32u * 32u);
  // Rows run from the top down, and each pixel holds alpha, red, green and blue from the highest
  // byte to the lowest.
  auto at = [&](int x, int y) { return icon.Pixels[y * 32 + x]; };
  EXPECT_EQ(at(0, 0), 0x00000000u) << "corners are transparent";
  EXPECT_EQ(at(1, 2), 0xFF000000u) << "black frame";
  EXPECT_EQ(at(5, 5), 0xFF000080u) << "navy title bar";
  EXPECT_EQ(at(10, 20), 0xFFC0C0C0u) << "silver face";
  EXPECT_EQ(at(3, 9), 0xFF000000u) << "the line starts at the client's corner";
}

// Every size Windows shows the icon at, from the title bar at 100 % to Explorer's largest; each
// image of 32 bits with alpha, the 256-pixel one a PNG, as Windows stores its largest.
TEST(Icon, StoredIconHasEverySizeAt32BitsAndTheLargestAsAPng) {
  const std::string icon = StoredIcon();
  auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(icon.at(at)); };
  auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
  };
  std::map<int, bool> sizes;  // side: stored as a PNG
  for (int i = 0; i < u16(4); ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    const int side = u8(entry) ? u8(entry) : 256;
    EXPECT_EQ(u16(entry + 6), 32) << side << " px: bits per pixel";
    const std::string head = icon.substr(u32(entry + 12), 8);
    sizes[side] = head == "\x89PNG\r\n\x1a\n";
    if (!sizes[side]) {
      EXPECT_EQ(u16(u32(entry + 12) + 14), 32) << side << " px: bitmap depth";
    }
  }
  EXPECT_EQ(sizes, (std::map<int, bool>{{16, false},
                                        {20, false},
                                        {24, false},
                                        {32, false},
                                        {40, false},
                                        {48, false},
                                        {64, false},
                                        {256, true}}));
}

// Each bitmap image is decoded at its own size, and each is a drawing of the same picture in
// the 16 standard colours: transparent corners, opaque elsewhere, a black frame, the navy title
// bar and the line. The PNG image is left to Windows: asked for 256, the decoder scales nothing
// and gives the largest bitmap.
TEST(Icon, EveryImageIsDecodedAtItsSizeAsTheSameDrawing) {
  const std::set<std::uint32_t> palette = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000,
                                           0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                                           0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                           0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
  for (const int size : {16, 20, 24, 32, 40, 48, 64}) {
    SCOPED_TRACE(std::to_string(size) + " px");
    const TIconImage icon = DecodeIcon(StoredIcon(), size);
    ASSERT_EQ(icon.Width, size);
    ASSERT_EQ(icon.Height, size);
    ASSERT_EQ(icon.Pixels.size(), std::size_t(size) * size);
    auto at = [&](int x, int y) { return icon.Pixels[std::size_t(y) * size + x]; };
    std::map<std::uint32_t, int> count;
    for (const std::uint32_t argb : icon.Pixels) {
      if (argb == 0) {
        ++count[0];
        continue;
      }
      EXPECT_TRUE(palette.count(argb)) << std::hex << argb << " is not opaque in the palette";
      ++count[argb];
    }
    EXPECT_EQ(at(0, 0), 0u) << "the top-left corner is transparent";
    EXPECT_EQ(at(size - 1, 0), 0u) << "the top-right corner is transparent";
    EXPECT_EQ(at(size / 2, size / 2), 0xFFC0C0C0u) << "the silver face in the middle";
    EXPECT_EQ(at(size / 2, size / 8 + size / 32), 0xFF000080u) << "the navy title bar";
    // The frame and the line, black; the button's light and shaded edges.
    EXPECT_GE(count[0xFF000000], 4 * size);
    EXPECT_GT(count[0xFFFFFFFF], 0);
    EXPECT_GT(count[0xFF808080], 0);
  }
  EXPECT_EQ(DecodeIcon(StoredIcon(), 256).Width, 64);
}

// Overwrites four bytes with the lowest first, as icon files store numbers: 12 becomes 0C 00 00
// 00. All four must already lie within the string.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(Icon, DamagedIconsAreReadErrors) {
  const std::string good = StoredIcon();
  // Every truncation, and a table of single-field corruptions of the 32-pixel image, the first
  // entry, whose header starts where that entry says.
  const std::size_t header = static_cast<unsigned char>(good[6 + 12]);
  // Starts at 0, so the empty string is covered too, and stops one byte short of the whole icon.
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_THROW(DecodeIcon(good.substr(0, cut)), EReadError) << "cut at " << cut;

  struct TCorruption {
    std::string Name;
    std::size_t At;
    std::uint32_t Value;
    std::string Message;
  };
  // 0xFFFFFFC0 is -64 as a signed number: an icon's header gives twice the image's height, as it
  // counts the mask too.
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
      // The bit depth is two bytes wide. Writing four would spill into the compression field at
      // header + 16, and the case would no longer damage a single field.
      bad[c.At] = static_cast<char>(c.Value);
    } else {
      Put32(bad, c.At, c.Value);
    }
    try {
      DecodeIcon(bad);
      ADD_FAILURE() << c.Name << ": decoded";
    } catch (const EReadError& e) {
      // The message is compared as well, so a case cannot pass by failing at some other check.
      EXPECT_EQ(std::string(e.what()), c.Message) << c.Name;
    }
  }
}

}  // namespace
