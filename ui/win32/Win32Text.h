// SPDX-License-Identifier: MIT
// Texts between the layer's UTF-8 and the W functions' UTF-16, and the system's wording for the
// last error. Include after the layer's headers: <windows.h> defines macros of names the layer
// declares (GetRValue, ANSI_CHARSET).
#pragma once

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "ui/Text.h"

namespace win32 {

// Through the layer's own decoder, so that bad bytes read as on every other window system.
inline std::wstring Widen(std::string_view Text) {
  std::wstring wide;
  wide.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    const char32_t c = NextCodePoint(Text, i);
    if (c < 0x10000) {
      wide += static_cast<wchar_t>(c);
    } else {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

inline std::string Narrow(std::wstring_view Text) {
  const int size = static_cast<int>(std::min<std::size_t>(Text.size(), INT_MAX / 4));
  if (size == 0) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// For messages that say why something was refused.
inline std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? Narrow({text, length}) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace win32
