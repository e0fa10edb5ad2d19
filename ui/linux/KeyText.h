// SPDX-License-Identifier: MIT
// What the Linux window systems tell assistive technology a key types, alike on X11 and Wayland,
// whose key symbols are the same numbers.
#pragma once

#include <cstdint>

#include "ui/Input.h"

namespace linuxui {

// Sets Event's Text and IsText from its Symbol and Modifiers: the character the symbol stands
// for when it is a graphic one (or any character with control held), else Name, the symbol's
// name, as toolkits tell screen readers ("space", "Tab", "KP_Enter").
void SetText(TKeyEvent& Event, const char* Name);

}  // namespace linuxui
