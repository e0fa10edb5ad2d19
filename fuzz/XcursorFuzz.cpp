// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the cursor theme's file reader. It must either give a whole image of a
// sane size, every pixel of which the file holds, or none; never read past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ui/wayland/Cursors.h"

namespace {

[[noreturn]] void Fault(const char* What) {
  std::fprintf(stderr, "xcursor reader: %s\n", What);
  std::abort();
}

void Read(std::string_view Bytes, int Size) {
  const auto image = wayland::ReadXcursor(Bytes, Size);
  if (!image) return;
  const std::size_t pixels = static_cast<std::size_t>(image->Width) * image->Height;
  if (image->Width <= 0 || image->Height <= 0 || image->Width > 0x7fff || image->Height > 0x7fff)
    Fault("an image of a wrong size");
  if (image->Pixels.size() != pixels) Fault("pixels other than the image's size");
  if (pixels * 4 > Bytes.size()) Fault("more pixels than the file holds");
  if (image->HotX < 0 || image->HotY < 0 || image->HotX > image->Width ||
      image->HotY > image->Height)
    Fault("a hotspot outside the image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  // The usual size, the one at scale 2, and one below every nominal size.
  Read(bytes, 24);
  Read(bytes, 48);
  Read(bytes, 1);
  return 0;
}
