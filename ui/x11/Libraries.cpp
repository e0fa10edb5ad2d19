// Loading the X11 libraries at run time.
#include "ui/x11/Libraries.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <utility>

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

// Why Library did not load, from dlerror's Error: the plain case, a library that is not there,
// in plain words; anything else (a broken file, a library it needs missing) as the loader says.
std::string NotLoaded(const char* Library, const std::string& Error) {
  if (Error.starts_with(std::string(Library) + ": cannot open shared object file"))
    return std::string("X11 needs ") + Library + ", which is not installed";
  return std::string("X11 needs ") + Library + ", which cannot be loaded: " + Error;
}

// Name's address in Library, or null with the first such miss said in Missing. A definition the
// process already has comes first, as it would for a function linked: a library preloaded to
// stand in for some of Xft's functions (as the fault tests' are) is the one called.
void* Resolve(TLibrary Library, const char* Name, std::string& Missing) {
  void* function = dlsym(RTLD_DEFAULT, Name);
  if (!function) function = dlsym(gHandles[Library], Name);
  if (!function && Missing.empty())
    Missing =
        std::string("X11 needs a newer ") + kLibraryNames[Library] + " (it has no " + Name + ")";
  return function;
}

}  // namespace

std::optional<std::string> LoadLibraries() {
  if (gLoaded) return std::nullopt;
  for (int i = 0; i < kLibraryCount; ++i) {
    // Lazily, as the loader bound them when the program linked them: binding all of Xlib's and
    // Xft's own calls at once cost X11's start-up a quarter of a millisecond. A library they need
    // that is missing still fails here, with a reason.
    gHandles[i] = dlopen(kLibraryNames[i], RTLD_LAZY | RTLD_LOCAL);
    if (!gHandles[i]) {
      const char* error = dlerror();
      const std::string why = NotLoaded(kLibraryNames[i], error ? error : "");
      UnloadLibraries();
      return why;
    }
  }
  std::string missing;
  // The visitor is made once for each function's type: all it does is store what Resolve found.
  ForEachFunction(gLibraries, [&](TLibrary Library, const char* Name, auto& Function) {
    Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(
        Resolve(Library, Name, missing));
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
  for (int i = kLibraryCount; i-- > 0;)
    if (void* handle = std::exchange(gHandles[i], nullptr)) dlclose(handle);
}

}  // namespace x11
