// Loading the D-Bus library at run time.
#include "ui/atspi/SdBus.h"

#include <dlfcn.h>

#include <type_traits>

namespace atspi {
namespace {

bool Resolve(void* Library, TSdBus& Bus) {
  bool complete = true;
  auto find = [&](auto& Function, const char* Name) {
    Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(dlsym(Library, Name));
    complete = complete && Function;
  };
#define MIDLINE_SD_BUS_RESOLVE(Name) find(Bus.Name, #Name);
  MIDLINE_SD_BUS_FUNCTIONS(MIDLINE_SD_BUS_RESOLVE)
#undef MIDLINE_SD_BUS_RESOLVE
  // Older libraries have no marker; they accept a vtable without one.
  Bus.VtableFormat = static_cast<const unsigned*>(dlsym(Library, "sd_bus_object_vtable_format"));
  return complete;
}

}  // namespace

const TSdBus* LoadSdBus() {
  static const TSdBus* loaded = []() -> const TSdBus* {
    // The soname, not the development link: a machine without the -dev package has only this.
    void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TSdBus bus;
    if (Resolve(library, bus)) return &bus;
    dlclose(library);
    return nullptr;
  }();
  return loaded;
}

}  // namespace atspi
