// SPDX-License-Identifier: MIT
// What the operating system, not the window system, provides: the process's standard files, the
// program module's resources and its file. Each build links one implementation (Linux, Windows, or
// the headless one that tests configure).
#pragma once

#include <string>
#include <string_view>

class TWindowSystem;

namespace platform {

// Makes the process fit to run, before anything else: on Linux, standard input, output and error
// that were closed at start are opened on /dev/null, so that no file or connection the program
// opens later takes their number and receives what is written to stderr.
void PrepareProcess() noexcept;

// A resource of the program module; throws EResNotFound naming it.
std::string_view Resource(std::string_view Name);
// The running program's own file.
std::string ExecutablePath();

// Why memory ran out, in words a user can act on (the limit that was met, where the system sets
// one): made without the heap, in storage of its own that the next call rewrites.
const char* OutOfMemory() noexcept;

// Shows the program to screen readers where the window system does not: started once the window
// system is connected (it waits for the first frame itself), stopped before it disconnects.
void StartAccessibility(TWindowSystem& System);
void StopAccessibility() noexcept;

// Reads the desktop's settings where the window system has none of its own to read, and follows
// them (events::DesktopSettingsChanged): started once the window system is connected, without
// waiting for anything, stopped before it disconnects.
void StartDesktopSettings(TWindowSystem& System);
void StopDesktopSettings() noexcept;

}  // namespace platform
