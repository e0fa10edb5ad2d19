// SPDX-License-Identifier: MIT
// Loading the D-Bus library at run time.
#include "ui/atspi/SdBus.h"

#include <cstdio>

#include "ui/WindowEvents.h"
#include "ui/linux/LoadedLibraries.h"

namespace atspi {

const TSdBus* LoadSdBus() {
  static const TSdBus* loaded = []() -> const TSdBus* {
    // The soname, not the development link: a machine without the -dev package has only this.
    static const char* const sonames[] = {platform::kLibSystemd.Sonames[0]};
    static const platform::TLibraryList list{.System = "Accessibility", .Sonames = sonames};
    static void* handles[1] = {};  // kept open for the program's life
    static TSdBus bus;
    // Without the library the program runs without the bridge, and says so once: a screen
    // reader's user would otherwise find the window silent with no reason given.
    if (const auto why = platform::LoadFunctions(list, handles, bus)) {
      std::fprintf(stderr, "%s: %s; the window is not offered to screen readers\n",
                   events::ProgramTitle().c_str(), why->c_str());
      return nullptr;
    }
    // Older libraries have no marker and accept a vtable without one: a miss, not a failure.
    platform::TFinder find(list, handles);
    bus.VtableFormat = static_cast<const unsigned*>(find(0, "sd_bus_object_vtable_format"));
    return &bus;
  }();
  return loaded;
}

}  // namespace atspi
