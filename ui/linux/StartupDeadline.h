// SPDX-License-Identifier: MIT
// How long a server or compositor has to bring the program up, and what the program says when
// it does not: one bound and one wording for every Linux window system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linuxui {

// The time a server has, from the connection to the first frame, in the program's waits.
inline constexpr int kAnswerSeconds = 5;

// "has not answered in 5 seconds (it may be stopped, stuck, or not What)".
std::string NotAnswered(std::string_view What);

// Where the process stands: the time, and how much of it went to running or waiting for a
// processor. The rest is time spent waiting for something else, such as a server's answer.
struct TWaitClock {
  // Nanoseconds: the time; on a processor or queued for one (the kernel's scheduler statistics,
  // -1 where they could not be read); on a processor (the process's clock).
  std::int64_t Now = 0, Busy = -1, Running = 0;
};
TWaitClock WaitClockNow() noexcept;
// How long the process waited between two readings.
std::int64_t Waited(const TWaitClock& From, const TWaitClock& To) noexcept;

// Start-up's one deadline: once the process has waited kAnswerSeconds since Since (time it spent
// neither running nor queued for a processor, so that a slow or loaded machine, or a run under
// valgrind, is not taken for a silent server), Line is written to stderr and the process ends
// with 1. Xlib and libwayland block inside their own calls (a round trip, a font match's
// extension queries), where no wait of the program's could be bounded, so the deadline is a
// timer signal whose handler does only what a handler may. Armed again, it takes the new line
// and origin.
void ArmStartupDeadline(const std::string& Line, TWaitClock Since = WaitClockNow());
// Start-up is over (the first frame is shown, or start-up failed and says so itself).
void EndStartupDeadline() noexcept;

}  // namespace linuxui
