// Loading the Wayland client libraries at run time.
#include "ui/wayland/Libraries.h"

#include <string>
#include <type_traits>
#include <utility>

#include "ui/linux/SharedLibraries.h"

namespace wayland {

// Every function of the list is a call through the table: one without its #define would be a
// call to a library the program does not link.
#define MIDLINE_WAYLAND_TEXT(...) #__VA_ARGS__
#define MIDLINE_WAYLAND_EXPANDED(Name) MIDLINE_WAYLAND_TEXT(Name)
#define MIDLINE_WAYLAND_ROUTED(Library, Name)             \
  static_assert(MIDLINE_WAYLAND_EXPANDED(Name)[0] == '(', \
                #Name " is not a call through the table: #define it in Libraries.h");
MIDLINE_WAYLAND_FUNCTIONS(MIDLINE_WAYLAND_ROUTED)
#undef MIDLINE_WAYLAND_ROUTED
#undef MIDLINE_WAYLAND_EXPANDED
#undef MIDLINE_WAYLAND_TEXT

TLibraries gLibraries;

namespace {

void* gHandles[kLibraryCount] = {};
bool gLoaded = false;

}  // namespace

std::optional<std::string> LoadLibraries() {
  if (gLoaded) return std::nullopt;
  // Now: a library that lacks what it needs fails here, with a reason, not at a later call.
  if (auto why =
          platform::OpenLibraries("Wayland", kLibraryNames, gHandles, platform::TBinding::Now))
    return why;
  std::string missing;
  // The visitor is made once for each function's type: all it does is store what is found.
  ForEachFunction(gLibraries, [&](TLibrary Library, const char* Name, auto& Function) {
    Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(platform::FindFunction(
        "Wayland", gHandles[Library], kLibraryNames[Library], Name, false, missing));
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

}  // namespace wayland
