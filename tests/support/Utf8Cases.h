// SPDX-License-Identifier: MIT
// Well-formed, malformed and edge UTF-8, each with the text it must read as wherever it is
// shown: one U+FFFD for each maximal ill-formed subpart. The unit tests decode them; the X11 and
// Wayland tests show them as a window's title and read the title back, the accessibility tests
// as the form's accessible name.
#pragma once

#include <string>
#include <vector>

struct TUtf8Case {
  const char* Name;
  std::string Bytes;
  std::string Text;
  // The accessible name, where it is not Text: the bus refuses noncharacters, which are U+FFFD.
  std::string OnTheBus = {};
};

inline const std::vector<TUtf8Case>& Utf8Cases() {
  const std::string bad = "\uFFFD";
  static const std::vector<TUtf8Case> cases = {
      {"Plain", "plain", "plain"},
      {"WellFormed", "Ä€𝄞\x7F", "Ä€𝄞\x7F"},
      {"LastCodePoint", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", bad},  // a noncharacter
      {"Noncharacter", "a\xEF\xB7\x90", "a\xEF\xB7\x90", "a" + bad},   // U+FDD0
      {"LastBeforeNoncharacters", "\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},
      {"BadByte",
       "a\xFF"
       "b",
       "a" + bad + "b"},
      {"LoneContinuations", "\x80\xBF", bad + bad},
      {"CutShortAtTheEnd", "x\xC3", "x" + bad},
      {"CutShortBeforeText",
       "\xE2\x82"
       "x",
       bad + "x"},  // one U+FFFD for the start
      {"CutShortFourBytes", "x\xF0\x9D\x84", "x" + bad},
      {"Overlong", "\xC0\xAF", bad + bad},
      {"OverlongThreeBytes", "\xE0\x80\xAF", bad + bad + bad},
      {"Surrogate", "\xED\xA0\x80", bad + bad + bad},
      {"PastLastCodePoint", "\xF4\x90\x80\x80", bad + bad + bad + bad},
      {"NoSuchLead", "\xF5\x80", bad + bad},
      {"NewStartEndsACutOne", "\xC3\xC3\xA9", bad + "é"},
      // Unicode's own example of maximal subparts.
      {"Mixed",
       "a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       "a" + bad + bad + bad + "b" + bad + "c" + bad + bad + "d"},
  };
  return cases;
}
