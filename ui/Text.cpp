// UTF-8 validation; the case mapping is per platform (linux/, win32/).
#include "ui/Text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string ValidUtf8(std::string_view Bytes) {
  std::string out;
  out.reserve(Bytes.size());
  std::size_t i = 0;
  while (i < Bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(Bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The length a lead byte announces, and the range its first continuation byte must be in
    // (which rules out overlong forms, surrogates and code points past U+10FFFF).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t end = i + 1;
    while (length && end < i + length && end < Bytes.size()) {
      const unsigned char next = static_cast<unsigned char>(Bytes[end]);
      if (next < low || next > high) break;
      low = 0x80, high = 0xBF;
      ++end;
    }
    if (length && end == i + length)
      out.append(Bytes.substr(i, length));
    else
      out += kReplacement;
    i = end;
  }
  return out;
}
