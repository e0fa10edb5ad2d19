// SPDX-License-Identifier: MIT
// Loading the X11 libraries at run time.
#include "ui/x11/Libraries.h"

namespace x11 {

// Every function of the list a call through the table, or this fails to compile.
MIDLINE_X11_FUNCTIONS(MIDLINE_ROUTED_THROUGH_TABLE)

TLibraries gLibraries;

namespace {

platform::TLibrarySet<kLibraryCount> gSet;

}  // namespace

std::optional<std::string> LoadLibraries() {
  // Lazily, as the loader bound them when the program linked them: binding all of Xlib's and
  // Xft's own calls at once slows X11's start-up. A library they need that is missing still fails
  // here, with a reason.
  //
  // A definition the process already has comes first, as it does for a function linked. This is
  // for the fault tests, which preload stand-ins for some of Xft's functions that refuse what
  // they are asked (tests/reliability/FailingXft.cpp): a lookup in the library's own handle
  // searches only it and what it needs, never a preloaded library, so without this the stand-ins
  // would never be called. In the program as shipped nothing else defines these names, and each
  // first lookup finds nothing. Wayland's libraries are not faulted that way, so they are looked
  // up in their own handles only.
  return gSet.Load({.System = "X11",
                    .Sonames = kLibraryNames,
                    .Binding = platform::TBinding::Lazy,
                    .DefaultFirst = true},
                   gLibraries);
}

void UnloadLibraries() noexcept {
  gSet.Unload(gLibraries);
}

}  // namespace x11
