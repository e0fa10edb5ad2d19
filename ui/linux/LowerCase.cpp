// SPDX-License-Identifier: MIT
// Lower case: ASCII by hand, anything else through libunistring, the full Unicode mapping with its
// context rules and no language given, so no locale takes part. The library is loaded only for
// text beyond ASCII: linked, its relocations cost every start resident memory for a title that is
// nearly always ASCII.
#include <unicase.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "ui/Exception.h"
#include "ui/Text.h"
#include "ui/linux/LoadedLibraries.h"
#include "ui/linux/SharedLibraries.h"

namespace {

// What the program uses of the library, all of the one library (the empty suffix a constant).
#define MIDLINE_UNISTRING_FUNCTIONS(X) \
  X(0, u8_casing_prefix_context)       \
  X(0, u8_ct_tolower)                  \
  X(0, unicase_empty_suffix_context)

struct TUnistring {
  MIDLINE_FUNCTION_TABLE(MIDLINE_UNISTRING_FUNCTIONS)
};

// Loaded once, at the first text that needs it, from the first of its sonames that loads; null
// where none does. Why is not shown: without it the text is lowered as far as ASCII goes.
const TUnistring* Unistring() {
  static const TUnistring* const loaded = []() -> const TUnistring* {
    static TUnistring u;
    void* handles[1] = {};  // kept open for the program's life
    for (const char* soname : linuxui::kLibUnistring.Sonames) {
      if (!soname) break;
      const char* const sonames[] = {soname};
      if (!linuxui::LoadFunctions({.System = "Lower case", .Sonames = sonames}, handles, u))
        return &u;
    }
    return nullptr;
  }();
  return loaded;
}

// ASCII letters have one lower case each, whatever comes before them.
std::string AsciiLowerCase(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string LowerCase(std::string_view Text, std::string_view Before) {
  if (std::all_of(Text.begin(), Text.end(), [](char c) { return (c & 0x80) == 0; }))
    return AsciiLowerCase(Text);
  // Where the library is missing (the package depends on it, so only on a broken install) the
  // title is lowered as far as ASCII goes rather than the program failing to start.
  const TUnistring* u = Unistring();
  if (!u) return AsciiLowerCase(Text);
  auto bytes = [](std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  const casing_prefix_context_t before = u->u8_casing_prefix_context(bytes(Before), Before.size());
  std::size_t length = 0;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> lower(
      u->u8_ct_tolower(bytes(Text), Text.size(), before, *u->unicase_empty_suffix_context, nullptr,
                       nullptr, nullptr, &length),
      &std::free);
  if (!lower) {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw Exception("Cannot lower-case text that is not valid UTF-8");
  }
  return {reinterpret_cast<const char*>(lower.get()), length};
}
