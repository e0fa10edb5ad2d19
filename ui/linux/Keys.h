// SPDX-License-Identifier: MIT
// The keys the core acts on, from the keysyms both Linux window systems report: xkbcommon's
// keysyms are X11's own values, so one table serves X11 and Wayland.
#pragma once

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>

#include "ui/Input.h"

namespace linuxui {

inline TKey KeyOfKeysym(std::uint32_t Sym) {
  struct TEntry {
    std::uint32_t Sym;
    TKey Key;
  };
  static constexpr TEntry kKeys[] = {
      {XKB_KEY_space, TKey::Space},
      {XKB_KEY_Return, TKey::Return},
      {XKB_KEY_KP_Enter, TKey::Return},
      {XKB_KEY_Escape, TKey::Escape},
  };
  for (const TEntry& e : kKeys)
    if (e.Sym == Sym) return e.Key;
  return TKey::Other;
}

}  // namespace linuxui
