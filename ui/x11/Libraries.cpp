// Loading the X11 libraries at run time.
#include "ui/x11/Libraries.h"

#include <string>

#include "ui/linux/SharedLibraries.h"

namespace x11 {

// Every function of the list a call through the table, or this fails to compile.
MIDLINE_X11_FUNCTIONS(MIDLINE_ROUTED_THROUGH_TABLE)

TLibraries gLibraries;

namespace {

void* gHandles[kLibraryCount] = {};
bool gLoaded = false;

}  // namespace

std::optional<std::string> LoadLibraries() {
  if (gLoaded) return std::nullopt;
  // Lazily, as the loader bound them when the program linked them: binding all of Xlib's and
  // Xft's own calls at once cost X11's start-up a quarter of a millisecond. A library they need
  // that is missing still fails here, with a reason.
  // A definition the process already has comes first, as for a function linked: the fault
  // tests' preloaded stand-ins for some of Xft's functions are the ones called.
  std::optional<std::string> why =
      platform::LoadFunctions("X11", kLibraryNames, gHandles, platform::TBinding::Lazy, true,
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

}  // namespace x11
