// SPDX-License-Identifier: MIT
// The input a window system reports, in the core's terms.
#pragma once

#include <cstdint>
#include <string>

// The keys the core acts on; every other key is Other.
enum class TKey { Space, Return, Escape, Other };

// The primary pointer button over a control.
enum class TPointerAction {
  Press,    // pressed over the control
  Move,     // moved while held
  Release,  // released, wherever the pointer is
};

// A key going down or up as the window system reports it: the key the core acts on, and what
// assistive technology is told of it, in the numbering X11 and xkb share.
struct TKeyEvent {
  TKey Key = TKey::Other;
  bool Pressed = false;
  // The key symbol, the hardware key code, the modifier mask (shift 1, lock 2, control 4, then
  // mod1 to mod5), and the window system's time in milliseconds.
  std::uint32_t Symbol = 0, Code = 0, Modifiers = 0, Time = 0;
  // The character the key types when it is a graphic one, else the key's name ("Tab", "space");
  // IsText tells which.
  std::string Text;
  bool IsText = false;
};
