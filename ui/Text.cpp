// SPDX-License-Identifier: MIT
// UTF-8 decoding and encoding; the case mapping is per platform (linux/, win32/).
#include "ui/Text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t NextCodePoint(std::string_view Bytes, std::size_t& I) {
  const auto lead = static_cast<unsigned char>(Bytes[I++]);
  if (lead < 0x80) return lead;
  // The length a lead byte announces, and the range its first continuation byte must be in
  // (which rules out overlong forms, surrogates and code points past U+10FFFF).
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  // The sequence ends at the first byte that cannot continue it; that byte starts the next.
  for (int k = 1; k < length; ++k) {
    if (I >= Bytes.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(Bytes[I]);
    if (next < low || next > high) return kReplacement;
    low = 0x80, high = 0xBF;
    c = c << 6 | (next & 0x3F);
    ++I;
  }
  return c;
}

std::u32string DecodeUtf8(std::string_view Bytes) {
  std::u32string out;
  out.reserve(Bytes.size());
  for (std::size_t i = 0; i < Bytes.size();) out += NextCodePoint(Bytes, i);
  return out;
}

void AppendUtf8(std::string& Out, char32_t C) {
  char bytes[4];
  std::size_t length = 0;
  if (C < 0x80) {
    bytes[length++] = static_cast<char>(C);
  } else if (C < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | C >> 6);
    bytes[length++] = static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    bytes[length++] = static_cast<char>(0xE0 | C >> 12);
    bytes[length++] = static_cast<char>(0x80 | (C >> 6 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (C & 0x3F));
  } else {
    bytes[length++] = static_cast<char>(0xF0 | C >> 18);
    bytes[length++] = static_cast<char>(0x80 | (C >> 12 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (C >> 6 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (C & 0x3F));
  }
  Out.append(bytes, length);
}

std::string EncodeUtf8(std::u32string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char32_t c : Text) AppendUtf8(out, c);
  return out;
}

std::string ValidUtf8(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size());
  for (std::size_t i = 0; i < Bytes.size();) AppendUtf8(out, NextCodePoint(Bytes, i));
  return out;
}
