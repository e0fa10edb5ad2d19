// Text from outside made valid UTF-8, and the Unicode lower case of the title.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/Text.h"

namespace {

const std::string kBad = "\uFFFD";

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachMalformedPart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"plain", "plain"},
      {"Ä€𝄞\x7F", "Ä€𝄞\x7F"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last code point
      {"a\xFF"
       "b",
       "a" + kBad + "b"},
      {"\x80\xBF", kBad + kBad},  // continuation bytes on their own
      {"\xC3", kBad},             // cut short at the end
      {"\xE2\x82"
       "x",
       kBad + "x"},  // cut short: one U+FFFD for the start
      {"\xF0\x9D\x84", kBad},
      {"\xC0\xAF", kBad + kBad},                        // overlong '/'
      {"\xE0\x80\xAF", kBad + kBad + kBad},             // overlong, three bytes
      {"\xED\xA0\x80", kBad + kBad + kBad},             // a surrogate
      {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},  // past U+10FFFF
      {"\xF5\x80", kBad + kBad},
      {"\xC3\xC3\xA9", kBad + "é"},  // a new start ends the cut one
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ValidUtf8(bytes), text) << bytes;
}

TEST(LowerCase, MapsByUnicodeWithWhatComesBeforeAsContext) {
  struct TCase {
    std::string Before, Text, Lower;
  };
  const std::vector<TCase> cases = {
      {"", "", ""},
      {"", "ABC xyz 123", "abc xyz 123"},
      {"", "ÀÉÎÕÜ ŁŃŚŹŻ", "àéîõü łńśźż"},
      {"", "ΑΒΓ", "αβγ"},
      {"", "ΣΑΣ", "σας"},  // a word's last sigma takes the final form
      {"", "Σ", "σ"},      // alone it is no word's end
      {"Ο", "Σ", "ς"},     // after a letter it is
      {"", "ǄA", "ǆa"},
      {"", "İ", "i\u0307"},  // the full mapping, in every locale
  };
  for (const TCase& c : cases) EXPECT_EQ(LowerCase(c.Text, c.Before), c.Lower) << c.Text;
}

}  // namespace
