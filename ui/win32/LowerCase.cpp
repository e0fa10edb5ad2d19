// SPDX-License-Identifier: MIT
// Lower case through the system's own Unicode table, which takes no locale and no context.
#include <climits>

#include "ui/Exception.h"
#include "ui/Text.h"

#include <windows.h>

// Converts UTF-8 to UTF-16, lowers it in place and converts back, measuring before each
// conversion; the second argument is ignored.
std::string LowerCase(std::string_view Text, std::string_view) {
  // A zero length makes MultiByteToWideChar fail, so empty text would otherwise reach the throw
  // below.
  if (Text.empty()) return {};
  // A UTF-16 unit becomes at most three UTF-8 bytes, so this bound keeps every count within int.
  if (Text.size() > INT_MAX / 4) throw Exception("Text too long to lower-case");
  const int size = static_cast<int>(Text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
  if (length <= 0) throw Exception("Cannot lower-case text that is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, wide.data(), length);
  CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  // Measured afresh, since a lowered letter may need a different number of UTF-8 bytes.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string lower(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, lower.data(), bytes, nullptr, nullptr);
  return lower;
}
