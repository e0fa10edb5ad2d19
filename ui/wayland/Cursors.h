// SPDX-License-Identifier: MIT
// The pointer's shapes from the user's cursor theme, read from its Xcursor files one name at a
// time, as the pointer first takes each shape: the program loads no more of a theme than it shows.
// Each image then goes to the compositor in a buffer of its own (TWaylandSystem::SetCursor), so
// no shared pool ever has to grow while memory is short.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wayland {

struct TCursorImage {
  int Width = 0, Height = 0;
  int HotX = 0, HotY = 0;
  std::vector<std::uint32_t> Pixels;  // premultiplied ARGB, top row first
};

// The first image of the nominal size nearest Size in an Xcursor file's Data; nullopt when Data
// is not such a file or holds no whole image.
std::optional<TCursorImage> ReadXcursor(std::string_view Data, int Size);

// The folders a theme is looked for in, in order: XCURSOR_PATH's, else the usual icon folders.
std::vector<std::string> CursorPath();

// The file of the cursor Name in Theme or a theme it inherits, on Path; "" if there is none.
std::string FindCursorFile(const std::vector<std::string>& Path, const std::string& Theme,
                           const std::string& Name);

// The image of cursor Name at Size from Theme (XCURSOR_THEME's where null), or from the
// "default" theme where that one has none; nullopt when neither has it. Throws where a file
// cannot be read for want of memory or descriptors.
std::optional<TCursorImage> LoadCursor(const char* Theme, const char* Name, int Size);

}  // namespace wayland
