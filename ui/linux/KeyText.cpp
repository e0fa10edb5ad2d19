// SPDX-License-Identifier: MIT
// A key's text for assistive technology.
#include "ui/linux/KeyText.h"

namespace linuxkeys {
namespace {

constexpr std::uint32_t kControlMask = 4;

// The character a key symbol stands for, or 0: Latin-1 symbols are their code points, and
// symbols from 0x1000000 up carry a Unicode code point; the rest are keys without one here.
char32_t CharacterOf(std::uint32_t Symbol) {
  if ((Symbol >= 0x20 && Symbol <= 0x7e) || (Symbol >= 0xa0 && Symbol <= 0xff)) return Symbol;
  if (Symbol >= 0x1000100 && Symbol <= 0x110ffff) return Symbol - 0x1000000;
  return 0;
}

bool Graphic(char32_t C) {
  return C > 0x20 && C != 0x7f && !(C >= 0x80 && C <= 0xa0) && !(C >= 0xd800 && C <= 0xdfff);
}

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xc0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3f));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xe0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3f));
    Out += static_cast<char>(0x80 | (C & 0x3f));
  } else {
    Out += static_cast<char>(0xf0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3f));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3f));
    Out += static_cast<char>(0x80 | (C & 0x3f));
  }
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

}  // namespace linuxkeys
