// SPDX-License-Identifier: MIT
// The icon decoder. Every offset and size is checked against the data before it is read.
#include "ui/Icon.h"

#include <cstdlib>
#include <string>

#include "ui/Exception.h"

namespace {

// Turns the bytes of an icon file into rows of ARGB pixels, top row first. DecodeIcon checks the
// file header, scores the directory entries by side and passes the winner's bytes to DecodeBitmap,
// which unpacks colours and mask. Both read through TBytes, so an offset outside the data ends in
// EReadError instead of a stray read.
constexpr int kMaxSide = 256;

[[noreturn]] void Fail(const std::string& What) {
  throw EReadError("Invalid icon: " + What);
}

class TBytes {
 public:
  explicit TBytes(std::string_view Data) : FData(Data) {}
  std::size_t Size() const { return FData.size(); }
  std::uint32_t U8(std::size_t At) const {
    return static_cast<unsigned char>(CheckedBytes(At, 1)[0]);
  }
  std::uint32_t U16(std::size_t At) const { return U8(At) | U8(At + 1) << 8; }
  std::uint32_t U32(std::size_t At) const { return U16(At) | U16(At + 2) << 16; }
  TBytes Slice(std::size_t At, std::size_t Length) const {
    return TBytes(std::string_view(CheckedBytes(At, Length), Length));
  }

 private:
  const char* CheckedBytes(std::size_t At, std::size_t Length) const {
    if (At > FData.size() || Length > FData.size() - At) Fail("data ends early");
    return FData.data() + At;
  }
  std::string_view FData;
};

TIconImage DecodeBitmap(const TBytes& Image) {
  const std::uint32_t headerSize = Image.U32(0);
  if (headerSize < 40) Fail("unsupported image header");
  const auto width = static_cast<std::int32_t>(Image.U32(4));
  const auto doubledHeight = static_cast<std::int32_t>(Image.U32(8));
  const std::uint32_t bpp = Image.U16(14);
  const std::uint32_t compression = Image.U32(16);
  // The header's height counts the colour rows and the mask rows together: a 32 x 32 image says
  // 64.
  if (width <= 0 || width > kMaxSide || doubledHeight <= 0 || doubledHeight > 2 * kMaxSide ||
      doubledHeight % 2)
    Fail("bad image size");
  if (compression != 0) Fail("compressed images are not supported");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
    Fail(std::to_string(bpp) + " bits per pixel is not supported");
  const int height = doubledHeight / 2;
  std::uint32_t colors = bpp <= 8 ? Image.U32(32) : 0;
  // Zero means the full palette for the depth: 16 entries at 4 bits.
  if (bpp <= 8 && (colors == 0 || colors > (1u << bpp))) colors = 1u << bpp;

  const std::size_t palette = headerSize;
  const std::size_t pixels = palette + 4 * std::size_t{colors};
  // Rows are padded to whole 32-bit words: 33 pixels at 1 bit take 8 bytes.
  const std::size_t stride = ((std::size_t{bpp} * width + 31) / 32) * 4;
  const std::size_t maskStride = ((std::size_t{1} * width + 31) / 32) * 4;
  const std::size_t mask = pixels + stride * height;
  // At 32 bits the mask may be absent; at the other depths it is read regardless, and short data
  // fails.
  const bool hasMask = bpp != 32 || Image.Size() >= mask + maskStride * height;

  TIconImage out;
  out.Width = width;
  out.Height = height;
  out.Pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = pixels + stride * (height - 1 - y);  // rows are stored bottom-up
    const std::size_t maskRow = mask + maskStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb;
      if (bpp <= 8) {
        // The leftmost pixel sits in the high bits: at 4 bits, x = 1 gives bit 4 and shift 0, the
        // low nibble.
        const std::size_t bit = std::size_t{bpp} * x;
        const std::uint32_t index =
            (Image.U8(row + bit / 8) >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index >= colors) Fail("colour index beyond the palette");
        argb = 0xFF000000u | (Image.U32(palette + 4 * index) & 0xFFFFFF);
      } else if (bpp == 24) {
        const std::size_t at = row + 3 * std::size_t(x);
        argb = 0xFF000000u | Image.U8(at) | Image.U8(at + 1) << 8 | Image.U8(at + 2) << 16;
      } else {
        argb = Image.U32(row + 4 * std::size_t(x));
      }
      if (hasMask && (Image.U8(maskRow + x / 8) >> (7 - x % 8)) & 1) argb = 0;
      out.Pixels[static_cast<std::size_t>(y) * width + x] = argb;
    }
  }
  return out;
}

}  // namespace

TIconImage DecodeIcon(std::string_view Bytes, int Size) {
  const TBytes file(Bytes);
  if (file.Size() < 6 || file.U16(0) != 0 || file.U16(2) != 1) Fail("not an icon file");
  const std::uint32_t count = file.U16(4);
  if (count == 0) Fail("no images");
  std::size_t best = 0;
  int bestScore = -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * std::size_t{i};
    // Zero stands for 256, which a byte cannot hold.
    const int side = file.U8(entry) ? static_cast<int>(file.U8(entry)) : 256;
    const std::uint32_t length = file.U32(entry + 8);
    const std::uint32_t offset = file.U32(entry + 12);
    file.Slice(offset, length);                                   // checks it lies inside
    if (length < 8 || file.U32(offset) == 0x474E5089u) continue;  // PNG entries: skipped
    // The exact size wins, then larger ones (scaled down) before smaller ones.
    const int score = side == Size ? 100000 : side > Size ? 50000 - side : side;
    // For Size 32, sides 16, 48 and 64 score 16, 49952 and 49936, so 48 wins; on a tie the earlier
    // entry stays.
    if (score > bestScore) {
      bestScore = score;
      best = entry;
    }
  }
  if (bestScore < 0) Fail("no bitmap image");
  return DecodeBitmap(file.Slice(file.U32(best + 12), file.U32(best + 8)));
}
