// SPDX-License-Identifier: MIT
// The table of loaded libraries (ui/linux/LoadedLibraries.h) as ELF notes, one per library the
// build loads, in the freedesktop format for dlopen metadata: in the section .note.dlopen, owner
// "FDO", type 0x407c0c0a, the description a NUL-terminated JSON array of one object, e.g.
//   [{"soname":["libX11.so.6"],"feature":"x11","description":"...","priority":"required"}]
// Built at compile time from the table, so the notes cannot say other than what the loaders load.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/linux/LoadedLibraries.h"

namespace linuxui {
namespace {

constexpr std::string_view kNeedWords[] = {"required", "recommended", "suggested"};

// Calls Put for each piece of L's JSON text, in order.
template <class F>
constexpr void EachPiece(const TLoadedLibrary& L, F&& Put) {
  Put("[{\"soname\":[");
  for (std::size_t i = 0; i < L.Sonames.size() && L.Sonames[i]; ++i) {
    if (i) Put(",");
    Put("\"");
    Put(L.Sonames[i]);
    Put("\"");
  }
  Put("],\"feature\":\"");
  Put(L.Feature);
  Put("\",\"description\":\"");
  Put(L.Description);
  Put("\",\"priority\":\"");
  Put(kNeedWords[static_cast<int>(L.Need)]);
  Put("\"}]");
}

// The table's texts go into JSON strings as they are: none may need escaping.
constexpr bool PlainText(std::string_view Text) {
  for (const char c : Text)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

template <const TLoadedLibrary& L>
constexpr std::size_t JsonLength() {
  std::size_t length = 0;
  EachPiece(L, [&](std::string_view Piece) { length += Piece.size(); });
  return length;
}

template <const TLoadedLibrary& L>
struct TDlopenNote {
  static constexpr std::size_t kDescription = JsonLength<L>() + 1;  // with its NUL

  std::uint32_t NameSize = 4;
  std::uint32_t DescriptionSize = kDescription;
  std::uint32_t Type = 0x407c0c0a;
  char Name[4] = {'F', 'D', 'O', '\0'};
  // The note's parts each end on a 4-byte boundary.
  alignas(4) std::array<char, (kDescription + 3) / 4 * 4> Description = [] {
    std::array<char, (kDescription + 3) / 4 * 4> text{};
    std::size_t at = 0;
    EachPiece(L, [&](std::string_view Piece) {
      for (const char c : Piece) text[at++] = c;
    });
    return text;
  }();
};

template <const TLoadedLibrary& L>
constexpr bool Checked() {
  bool plain = PlainText(L.Feature) && PlainText(L.Description);
  for (const char* soname : L.Sonames)
    if (soname) plain = plain && PlainText(soname);
  return plain;
}

// One note in the program's .note.dlopen, kept by the linker though nothing refers to it.
#define MIDLINE_DLOPEN_NOTE(Library)                                                    \
  static_assert(Checked<Library>(), #Library " has text that JSON would need escaped"); \
  [[gnu::used, gnu::retain, gnu::section(".note.dlopen")]] alignas(4)                   \
      const TDlopenNote<Library> kNoteOf##Library{};

#if MIDLINE_HAS_X11
MIDLINE_DLOPEN_NOTE(kLibX11)
MIDLINE_DLOPEN_NOTE(kLibXft)
MIDLINE_DLOPEN_NOTE(kLibXcursor)
#endif
#if MIDLINE_HAS_WAYLAND
MIDLINE_DLOPEN_NOTE(kLibWaylandClient)
MIDLINE_DLOPEN_NOTE(kLibXkbcommon)
#endif
#if MIDLINE_HAS_ACCESSIBILITY
MIDLINE_DLOPEN_NOTE(kLibSystemd)
#endif
MIDLINE_DLOPEN_NOTE(kLibUnistring)

}  // namespace
}  // namespace linuxui
