// SPDX-License-Identifier: MIT
// Text in the object layer is UTF-8. What comes from outside (a file name) is made valid first;
// case mapping is the platform's Unicode tables, never the user's locale.
#pragma once

#include <string>
#include <string_view>

// The one UTF-8 decoder, which every window system shows text through, so that the same bytes
// read the same everywhere. Each maximal ill-formed subpart (the longest start of a sequence
// that could still have been well-formed, or else one byte) stands for one U+FFFD, as Unicode
// recommends; overlong forms, surrogates and code points past U+10FFFF are ill-formed.

// The code point that starts at I in Bytes (I < Bytes.size()), with I moved past it.
char32_t NextCodePoint(std::string_view Bytes, std::size_t& I);
std::u32string DecodeUtf8(std::string_view Bytes);
// Code points (none a surrogate or past U+10FFFF) as UTF-8.
void AppendUtf8(std::string& Out, char32_t C);
std::string EncodeUtf8(std::u32string_view Text);
// Bytes as valid UTF-8: EncodeUtf8(DecodeUtf8(Bytes)).
std::string ValidUtf8(std::string_view Bytes);

// Text (valid UTF-8) in lower case by the Unicode default case mapping, whatever the locale.
// Before is the text that precedes it, for mappings that depend on what comes before (a final
// sigma); a platform whose mapping takes no context ignores it.
std::string LowerCase(std::string_view Text, std::string_view Before = {});
