// SPDX-License-Identifier: MIT
// A key's text for assistive technology.
#include "ui/linux/KeyText.h"

#include <algorithm>
#include <iterator>

#include "ui/Text.h"

namespace linuxui {
namespace {

constexpr std::uint32_t kControlMask = 4;

struct TSymbolCharacter {
  std::uint32_t Symbol;
  char32_t Character;
};

// Every other symbol that stands for a character, by symbol.
constexpr TSymbolCharacter kCharacters[] = {
#include "KeySymbolCharacters.inc"
};

// The character a key symbol stands for, or 0: Latin-1 symbols are their code points, symbols
// from 0x1000000 up carry a Unicode code point, the keypad's keys type the ASCII characters in
// their low seven bits (KP_Subtract "-", KP_1 "1"), as in X's own rule, and the rest come from
// the table; other keys have none.
char32_t CharacterOf(std::uint32_t Symbol) {
  if ((Symbol >= 0x20 && Symbol <= 0x7e) || (Symbol >= 0xa0 && Symbol <= 0xff)) return Symbol;
  if (Symbol >= 0x1000100 && Symbol <= 0x110ffff) return Symbol - 0x1000000;
  if (Symbol == 0xff80) return ' ';                                // KP_Space
  if (Symbol >= 0xffaa && Symbol <= 0xffb9) return Symbol & 0x7f;  // KP_Multiply to KP_9
  if (Symbol == 0xffbd) return '=';                                // KP_Equal
  const auto* end = std::end(kCharacters);
  const auto* at =
      std::lower_bound(std::begin(kCharacters), end, Symbol,
                       [](const TSymbolCharacter& Row, std::uint32_t S) { return Row.Symbol < S; });
  return at != end && at->Symbol == Symbol ? at->Character : 0;
}

bool Graphic(char32_t C) {
  return C > 0x20 && C != 0x7f && !(C >= 0x80 && C <= 0xa0) && !(C >= 0xd800 && C <= 0xdfff) &&
         C <= 0x10ffff;
}

}  // namespace

void SetText(TKeyEvent& Event, const char* Name) {
  const char32_t c = CharacterOf(Event.Symbol);
  Event.Text.clear();
  Event.IsText = c && (Graphic(c) || (Event.Modifiers & kControlMask));
  if (Event.IsText) {
    AppendUtf8(Event.Text, c);
  } else if (Name) {
    Event.Text = Name;
  }
}

}  // namespace linuxui
