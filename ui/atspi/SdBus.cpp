// SPDX-License-Identifier: MIT
// Loading the D-Bus library at run time.
#include "ui/atspi/SdBus.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/WindowEvents.h"
#include "ui/linux/LoadedLibraries.h"

namespace atspi {

const TSdBus* LoadSdBus() {
  static const TSdBus* loaded = []() -> const TSdBus* {
    // The soname, not the development link: a machine without the -dev package has only this.
    static const char* const sonames[] = {linuxui::kLibSystemd.Sonames[0]};
    static const linuxui::TLibraryList list{.System = "Accessibility", .Sonames = sonames};
    static void* handles[1] = {};  // kept open for the program's life
    static TSdBus bus;
    // Without the library the program runs without the bridge, and says so once: a screen
    // reader's user would otherwise find the window silent with no reason given.
    if (const auto why = linuxui::LoadFunctions(list, handles, bus)) {
      std::fprintf(stderr, "%s: %s; the window is not offered to screen readers\n",
                   events::ProgramTitle().c_str(), why->c_str());
      return nullptr;
    }
    // Older libraries have no marker and accept a vtable without one: a miss, not a failure.
    linuxui::TFinder find(list, handles);
    bus.VtableFormat = static_cast<const unsigned*>(find(0, "sd_bus_object_vtable_format"));
    return &bus;
  }();
  return loaded;
}

bool SessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

TWindowSystem::TWaitFor BusWaitFor(const TSdBus& Lib, sd_bus* Bus) {
  using namespace std::chrono;
  // The farthest a call's timeout is waited for in one wait: beyond, the loop asks again then,
  // and no arithmetic on the time overflows.
  constexpr std::uint64_t kDayUs = 24ull * 3600 * 1000000;
  TWindowSystem::TWaitFor wanted;
  const int events = Bus ? Lib.sd_bus_get_events(Bus) : -1;
  std::uint64_t at = 0;
  const int timed = events < 0 ? 0 : Lib.sd_bus_get_timeout(Bus, &at);
  if (events < 0 || timed < 0) {
    wanted.Deadline = steady_clock::now();  // processing finds the failure
    return wanted;
  }
  wanted.Readable = events & POLLIN;
  wanted.Writable = events & POLLOUT;
  if (timed > 0 && at != UINT64_MAX) {
    // The library's times are CLOCK_MONOTONIC microseconds.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    const std::uint64_t left = std::min<std::uint64_t>(at > nowUs ? at - nowUs : 0, kDayUs);
    wanted.Deadline = steady_clock::now() + microseconds(static_cast<std::int64_t>(left));
  }
  return wanted;
}

}  // namespace atspi
