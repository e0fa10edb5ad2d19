// SPDX-License-Identifier: MIT
// Loading the Wayland client libraries at run time.
#include "ui/wayland/Libraries.h"

namespace wayland {

// Every function of the list a call through the table, or this fails to compile.
MIDLINE_WAYLAND_FUNCTIONS(MIDLINE_ROUTED_THROUGH_TABLE)

TLibraries gLibraries;

namespace {

linuxui::TLibrarySet<kLibraryCount> gSet;

}  // namespace

std::optional<std::string> LoadLibraries() {
  // Now: a library that lacks what it needs fails here, with a reason, not at a later call.
  return gSet.Load(
      {.System = "Wayland", .Sonames = kLibraryNames, .Binding = linuxui::TBinding::Now},
      gLibraries);
}

void UnloadLibraries() noexcept {
  gSet.Unload(gLibraries);
}

}  // namespace wayland
