// SPDX-License-Identifier: MIT
// The accessibility bridge: shows the application, its forms and their controls to screen
// readers and automation tools over the AT-SPI2 protocol on D-Bus, and lets them press buttons.
//
// Nothing of it runs before the first frame is on the screen, and nothing blocks: it asks the
// session bus whether accessibility is on, and only then finds the accessibility bus and
// registers there. Without a session bus, or with one that does not answer, it stays silent and
// the program runs as it would without it; a bus that goes away takes only the bridge with it.
#pragma once

class TWindowSystem;

namespace atspi {

// Starts the bridge on the connected window system, once its loop is idle after the first
// frame. Call once, before the loop runs.
void StartAfterFirstFrame(TWindowSystem& System);
// Leaves the buses; the window system is still connected.
void Stop() noexcept;

}  // namespace atspi
