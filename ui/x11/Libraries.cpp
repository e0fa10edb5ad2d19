// SPDX-License-Identifier: MIT
// Loading the X11 libraries at run time.
#include "ui/x11/Libraries.h"

namespace x11 {

// Every function of the list a call through the table, or this fails to compile.
MIDLINE_X11_FUNCTIONS(MIDLINE_ROUTED_THROUGH_TABLE)

TLibraries gLibraries;

namespace {

linuxui::TLibrarySet<kLibraryCount> gSet;

}  // namespace

std::optional<std::string> LoadLibraries() {
  // Lazily, as the loader bound them when the program linked them: binding all of Xlib's and
  // Xft's own calls at once slows X11's start-up. A library they need that is missing still fails
  // here, with a reason.
  //
  // A definition the process already has comes first (DefaultFirst), only so that the fault tests'
  // stand-ins for some of Xft's functions, preloaded to refuse what they are asked
  // (tests/reliability/FailingXft.cpp), are the ones called: a lookup in the library's own
  // handle never searches a preloaded library. As shipped nothing else defines these names, so
  // each such lookup finds nothing; no other list sets it.
  return gSet.Load({.System = "X11",
                    .Sonames = kLibraryNames,
                    .Binding = linuxui::TBinding::Lazy,
                    .DefaultFirst = true},
                   gLibraries);
}

void UnloadLibraries() noexcept {
  gSet.Unload(gLibraries);
}

}  // namespace x11
