// SPDX-License-Identifier: MIT
// The desktop's settings from the settings portal (org.freedesktop.portal.Settings on the session
// bus), for a window system that has no settings of its own to read (Wayland): read once at
// start and followed as they change, reported to the core (events::DesktopSettingsChanged).
//
// Nothing waits for it: the question is asked once the first frame is up and the answer taken
// whenever it comes, so a portal that is slow, mute or missing never holds up the first frame;
// until it answers, and without one, the program runs in the classic scheme. Changes are
// taken only from the portal that answered, and a portal that restarts is asked again.
#pragma once

class TWindowSystem;

namespace portal {

// Call once, with the window system connected, from its loop.
void Start(TWindowSystem& System);
// Leaves the bus; the window system is still connected.
void Stop() noexcept;

}  // namespace portal
