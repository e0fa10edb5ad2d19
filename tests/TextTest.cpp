// SPDX-License-Identifier: MIT
// Text from outside made valid UTF-8, and the Unicode lower case of the title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Utf8Cases.h"
#include "ui/Text.h"

namespace {

TEST(Utf8, EveryCaseReadsAsItsTextWhicheverWayItIsDecoded) {
  ASSERT_EQ(ValidUtf8(""), "");
  for (const TUtf8Case& c : Utf8Cases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ValidUtf8(c.Bytes), c.Text);
    // Code point by code point, as text is drawn and measured, it is the same text.
    EXPECT_EQ(EncodeUtf8(DecodeUtf8(c.Bytes)), c.Text);
    EXPECT_EQ(DecodeUtf8(c.Bytes), DecodeUtf8(c.Text));
    std::u32string stepped;
    for (std::size_t i = 0; i < c.Bytes.size();) {
      const std::size_t before = i;
      stepped += NextCodePoint(c.Bytes, i);
      ASSERT_GT(i, before);
    }
    EXPECT_EQ(stepped, DecodeUtf8(c.Text));
  }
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
