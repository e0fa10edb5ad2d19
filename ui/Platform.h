// What the operating system, not the window system, provides: the program module's resources
// and its file. Each build links one implementation (Linux, Windows, or the headless one that
// tests configure).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A resource of the program module; throws EResNotFound naming it.
std::string_view Resource(std::string_view Name);
// The running program's own file.
std::string ExecutablePath();

}  // namespace platform
