// Lower case: ASCII by hand, anything else through libunistring, the full Unicode mapping with its
// context rules and no language given, so no locale takes part. The library is loaded only for
// text beyond ASCII: linked, it cost every start a third of a megabyte of resident memory for a
// title that is nearly always ASCII.
#include <dlfcn.h>
#include <unicase.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "ui/Exception.h"
#include "ui/Text.h"

namespace {

struct TUnistring {
  decltype(&u8_casing_prefix_context) PrefixContext = nullptr;
  decltype(&u8_ct_tolower) ToLower = nullptr;
  const casing_suffix_context_t* EmptySuffix = nullptr;
};

// Loaded once, at the first text that needs it; null where the library cannot be loaded.
const TUnistring* Unistring() {
  static const TUnistring* const loaded = []() -> const TUnistring* {
    void* library = nullptr;
    for (const char* soname : {MIDLINE_UNISTRING_SONAMES})
      if ((library = dlopen(soname, RTLD_NOW | RTLD_LOCAL))) break;
    if (!library) return nullptr;
    static TUnistring u;
    u.PrefixContext =
        reinterpret_cast<decltype(u.PrefixContext)>(dlsym(library, "u8_casing_prefix_context"));
    u.ToLower = reinterpret_cast<decltype(u.ToLower)>(dlsym(library, "u8_ct_tolower"));
    u.EmptySuffix =
        static_cast<const casing_suffix_context_t*>(dlsym(library, "unicase_empty_suffix_context"));
    if (!u.PrefixContext || !u.ToLower || !u.EmptySuffix) return nullptr;
    return &u;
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
  const casing_prefix_context_t before = u->PrefixContext(bytes(Before), Before.size());
  std::size_t length = 0;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> lower(
      u->ToLower(bytes(Text), Text.size(), before, *u->EmptySuffix, nullptr, nullptr, nullptr,
                 &length),
      &std::free);
  if (!lower) {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw Exception("Cannot lower-case text that is not valid UTF-8");
  }
  return {reinterpret_cast<const char*>(lower.get()), length};
}
