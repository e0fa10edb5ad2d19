// SPDX-License-Identifier: MIT
// A build without the D-Bus library (-DMIDLINE_ACCESSIBILITY=OFF): on Wayland the desktop's
// settings are not read, and the program runs in the classic scheme.
#include "ui/linux/DesktopPortal.h"

namespace portal {

void Start(TWindowSystem&) {}
void Stop() noexcept {}

}  // namespace portal
