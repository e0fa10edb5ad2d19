// Loading the D-Bus library at run time.
#include "ui/atspi/SdBus.h"

namespace atspi {

const TSdBus* LoadSdBus() {
  static const TSdBus* loaded = []() -> const TSdBus* {
    // The soname, not the development link: a machine without the -dev package has only this.
    static const char* const sonames[] = {"libsystemd.so.0"};
    static const platform::TLibraryList list{.System = "Accessibility", .Sonames = sonames};
    static void* handles[1] = {};  // kept open for the program's life
    static TSdBus bus;
    // Why it cannot load is not shown: without the library the program runs without the bridge.
    if (platform::LoadFunctions(list, handles, bus)) return nullptr;
    // Older libraries have no marker and accept a vtable without one: a miss, not a failure.
    platform::TFinder find(list, handles);
    bus.VtableFormat = static_cast<const unsigned*>(find(0, "sd_bus_object_vtable_format"));
    return &bus;
  }();
  return loaded;
}

}  // namespace atspi
