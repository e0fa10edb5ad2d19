// SPDX-License-Identifier: MIT
// A build without the accessibility bridge (-DMIDLINE_ACCESSIBILITY=OFF): the program offers
// screen readers nothing, and needs no D-Bus library.
#include "ui/atspi/Bridge.h"

namespace atspi {

void StartAfterFirstFrame(TWindowSystem&) {}
void Stop() noexcept {}

}  // namespace atspi
