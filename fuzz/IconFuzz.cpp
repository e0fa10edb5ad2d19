// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the icon decoder. It must either give a whole image of a sane size or
// fail with an EReadError that says what is wrong with the icon.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ui/Exception.h"
#include "ui/Icon.h"

namespace {

[[noreturn]] void Fault(const char* What, const char* Detail) {
  std::fprintf(stderr, "icon decoder: %s: %s\n", What, Detail);
  std::abort();
}

void Decode(std::string_view Bytes, int Size) {
  try {
    const TIconImage icon = DecodeIcon(Bytes, Size);
    if (icon.Width <= 0 || icon.Height <= 0 || icon.Width > 256 || icon.Height > 256 ||
        icon.Pixels.size() != static_cast<std::size_t>(icon.Width) * icon.Height)
      Fault("an image of a wrong size", "");
  } catch (const EReadError& e) {
    if (!std::string_view(e.what()).starts_with("Invalid icon: "))
      Fault("an error that does not say it is about the icon", e.what());
  } catch (const std::exception& e) {
    Fault("a failure other than EReadError", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  // The size window systems ask for, a small one and the largest, which pick other entries (the
  // largest passes over PNG entries to the largest bitmap).
  Decode(bytes, 32);
  Decode(bytes, 16);
  Decode(bytes, 256);
  return 0;
}
