// SPDX-License-Identifier: MIT
// Every library the Linux program loads by soname only when it needs it, in one table: each loader
// opens its libraries by the sonames here, and the program carries each entry as an ELF note
// (.note.dlopen, ui/linux/DlopenNotes.cpp) from which packaging tools (rpm's and Debian's
// dependency generators) learn what to depend on or recommend.
#pragma once

#include <array>

namespace linuxui {

// How much the program needs a library, in the notes' words: required (without it the program
// does not serve a desktop), recommended (it runs without, losing a part), suggested.
enum class TNeed { Required, Recommended, Suggested };

struct TLoadedLibrary {
  // Its sonames, the first tried first; a second, older one is taken where a release has only it.
  std::array<const char*, 2> Sonames;
  const char* Feature;      // what the program uses it for, one word
  const char* Description;  // the same in a few words
  TNeed Need;
};

inline constexpr TLoadedLibrary kLibX11{
    {"libX11.so.6"}, "x11", "The X11 window system (Xlib)", TNeed::Required};
inline constexpr TLoadedLibrary kLibXft{
    {"libXft.so.2"}, "x11-text", "Text on X11 (Xft)", TNeed::Required};
// Without it the windows keep the root window's pointer, whatever theme or size is set.
inline constexpr TLoadedLibrary kLibXcursor{
    {"libXcursor.so.1"}, "x11-cursor", "The pointer's theme and size on X11", TNeed::Recommended};
inline constexpr TLoadedLibrary kLibWaylandClient{
    {"libwayland-client.so.0"}, "wayland", "The Wayland window system", TNeed::Recommended};
inline constexpr TLoadedLibrary kLibXkbcommon{{"libxkbcommon.so.0"},
                                              "wayland-keyboard",
                                              "The keyboard's layout on Wayland",
                                              TNeed::Recommended};
inline constexpr TLoadedLibrary kLibSystemd{{"libsystemd.so.0"},
                                            "accessibility",
                                            "D-Bus for screen readers (the accessibility bridge)",
                                            TNeed::Recommended};
// Both sonames carry the functions the program uses, so one program serves releases with either.
inline constexpr TLoadedLibrary kLibUnistring{{"libunistring.so.5", "libunistring.so.2"},
                                              "lower-case",
                                              "Lower case of titles beyond ASCII",
                                              TNeed::Required};

// All of them, for what goes through the whole table.
inline constexpr const TLoadedLibrary* kLoadedLibraries[] = {
    &kLibX11,       &kLibXft,     &kLibXcursor,  &kLibWaylandClient,
    &kLibXkbcommon, &kLibSystemd, &kLibUnistring};

}  // namespace linuxui
