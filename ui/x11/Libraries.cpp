// Loading the X11 libraries at run time.
#include "ui/x11/Libraries.h"

#include <string>
#include <type_traits>
#include <utility>

#include "ui/linux/SharedLibraries.h"

namespace x11 {

// Every function of the list is a call through the table: one without its #define would be a
// call to a library the program does not link.
#define MIDLINE_X11_TEXT(...) #__VA_ARGS__
#define MIDLINE_X11_EXPANDED(Name) MIDLINE_X11_TEXT(Name)
#define MIDLINE_X11_ROUTED(Library, Name)             \
  static_assert(MIDLINE_X11_EXPANDED(Name)[0] == '(', \
                #Name " is not a call through the table: #define it in Libraries.h");
MIDLINE_X11_FUNCTIONS(MIDLINE_X11_ROUTED)
#undef MIDLINE_X11_ROUTED
#undef MIDLINE_X11_EXPANDED
#undef MIDLINE_X11_TEXT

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
  if (auto why = platform::OpenLibraries("X11", kLibraryNames, gHandles, platform::TBinding::Lazy))
    return why;
  std::string missing;
  // A definition the process already has comes first, as for a function linked: the fault
  // tests' preloaded stand-ins for some of Xft's functions are the ones called.
  // The visitor is made once for each function's type: all it does is store what is found.
  ForEachFunction(gLibraries, [&](TLibrary Library, const char* Name, auto& Function) {
    Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(platform::FindFunction(
        "X11", gHandles[Library], kLibraryNames[Library], Name, true, missing));
  });
  if (!missing.empty()) {
    UnloadLibraries();
    return missing;
  }
  gLoaded = true;
  return std::nullopt;
}

void UnloadLibraries() noexcept {
  gLoaded = false;
  gLibraries = {};
  platform::CloseLibraries(gHandles);
}

}  // namespace x11
