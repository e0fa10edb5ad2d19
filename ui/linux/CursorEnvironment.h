// SPDX-License-Identifier: MIT
// The pointer's theme and size from the environment (XCURSOR_THEME, XCURSOR_SIZE), as libXcursor
// and libwayland-cursor take them, for the desktop's settings where the desktop names none.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "ui/DesktopSettings.h"

namespace linuxui {

inline void TakeCursorEnvironment(TDesktopSettings& Settings) {
  const char* theme = std::getenv("XCURSOR_THEME");
  Settings.EnvironmentCursorTheme = theme ? theme : "";
  const char* size = std::getenv("XCURSOR_SIZE");
  Settings.EnvironmentCursorSize =
      size ? static_cast<int>(std::clamp(std::strtol(size, nullptr, 10), 0L, 4096L)) : 0;
}

}  // namespace linuxui
