// SPDX-License-Identifier: MIT
// The X11 window system, as the Linux program's choice of window systems sees it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/WindowSystem.h"

namespace x11 {

// Why no X server can be tried ("DISPLAY is not set", a library that does not load), or nullopt
// when DISPLAY names one and Xlib and Xft are loaded.
std::optional<std::string> WhyUnreachable();
// Not yet connected.
std::unique_ptr<TWindowSystem> Create();

}  // namespace x11
