// Lower case through libunistring: the full Unicode mapping with its context rules, and no
// language given, so no locale takes part.
#include <unicase.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "ui/Exception.h"
#include "ui/Text.h"

std::string LowerCase(std::string_view Text, std::string_view Before) {
  if (Text.empty()) return {};
  auto bytes = [](std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  const casing_prefix_context_t before = u8_casing_prefix_context(bytes(Before), Before.size());
  std::size_t length = 0;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> lower(
      u8_ct_tolower(bytes(Text), Text.size(), before, unicase_empty_suffix_context, nullptr,
                    nullptr, nullptr, &length),
      &std::free);
  if (!lower) {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw Exception("Cannot lower-case text that is not valid UTF-8");
  }
  return {reinterpret_cast<const char*>(lower.get()), length};
}
