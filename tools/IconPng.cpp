// SPDX-License-Identifier: MIT
// midline-icon-png ICON SIZE OUT.png: writes the SIZE x SIZE image of an icon file as a PNG, for
// the desktop's icon theme. The pixels come through the program's own icon decoder, so the
// installed icons and the window's icon are one picture. Deflate's stored blocks keep it free of
// a compression library; the files stay a few kilobytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "ui/Icon.h"

namespace {

std::uint32_t Crc32(std::string_view Bytes, std::uint32_t Crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  Crc = ~Crc;
  for (const char ch : Bytes)
    Crc = table[(Crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (Crc >> 8);
  return ~Crc;
}

std::uint32_t Adler32(std::string_view Bytes) {
  std::uint32_t a = 1, b = 0;
  for (const char ch : Bytes) {
    a = (a + static_cast<unsigned char>(ch)) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void Put32(std::string& Out, std::uint32_t Value) {  // big-endian, as PNG stores numbers
  for (int shift = 24; shift >= 0; shift -= 8) Out += static_cast<char>(Value >> shift);
}

void Chunk(std::string& Out, const char* Type, std::string_view Data) {
  Put32(Out, static_cast<std::uint32_t>(Data.size()));
  const std::string body = std::string(Type, 4) + std::string(Data);
  Out += body;
  Put32(Out, Crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string Stored(std::string_view Raw) {
  std::string out = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t length = std::min<std::size_t>(Raw.size() - at, 65535);
    const bool last = at + length == Raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out.append(Raw.substr(at, length));
    at += length;
  } while (at < Raw.size());
  Put32(out, Adler32(Raw));
  return out;
}

std::string Png(const TIconImage& Image) {
  std::string header;
  Put32(header, static_cast<std::uint32_t>(Image.Width));
  Put32(header, static_cast<std::uint32_t>(Image.Height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  std::string raw;
  for (int y = 0; y < Image.Height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < Image.Width; ++x) {
      const std::uint32_t argb = Image.Pixels[static_cast<std::size_t>(y) * Image.Width + x];
      for (const int shift : {16, 8, 0, 24}) raw += static_cast<char>(argb >> shift);
    }
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Stored(raw));
  Chunk(png, "IEND", "");
  return png;
}

int Run(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: midline-icon-png ICON SIZE OUT.png\n");
    return 2;
  }
  const std::string icon = argv[1], out = argv[3];
  const int size = std::atoi(argv[2]);
  std::ifstream in(icon, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "midline-icon-png: cannot read %s\n", icon.c_str());
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const TIconImage image = DecodeIcon(bytes, size);
  // A theme's size folder must hold that size: a stretched copy would blur.
  if (image.Width != size || image.Height != size) {
    std::fprintf(stderr, "midline-icon-png: %s has no %d x %d image (nearest: %d x %d)\n",
                 icon.c_str(), size, size, image.Width, image.Height);
    return 1;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << Png(image);
  if (!file.flush()) {
    std::fprintf(stderr, "midline-icon-png: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midline-icon-png: %s: %s\n", argv[1], e.what());
    return 1;
  }
}
