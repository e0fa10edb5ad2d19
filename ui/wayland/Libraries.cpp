// Loading the Wayland client libraries at run time.
#include "ui/wayland/Libraries.h"

#include <string>

#include "ui/linux/SharedLibraries.h"

namespace wayland {

// Every function of the list a call through the table, or this fails to compile.
MIDLINE_WAYLAND_FUNCTIONS(MIDLINE_ROUTED_THROUGH_TABLE)

TLibraries gLibraries;

namespace {

void* gHandles[kLibraryCount] = {};
bool gLoaded = false;

}  // namespace

std::optional<std::string> LoadLibraries() {
  if (gLoaded) return std::nullopt;
  // Now: a library that lacks what it needs fails here, with a reason, not at a later call.
  std::optional<std::string> why =
      platform::LoadFunctions("Wayland", kLibraryNames, gHandles, platform::TBinding::Now, false,
                              [](auto&& Visit) { ForEachFunction(gLibraries, Visit); });
  if (why) gLibraries = {};
  gLoaded = !why;
  return why;
}

void UnloadLibraries() noexcept {
  gLoaded = false;
  gLibraries = {};
  platform::CloseLibraries(gHandles);
}

}  // namespace wayland
