// SPDX-License-Identifier: MIT
// Opening a window system's libraries by soname, and finding their functions.
#include "ui/linux/SharedLibraries.h"

#include <dlfcn.h>

#include <utility>

namespace linuxui {

namespace {

// The package a library comes in, by Debian's rule for naming a library's package after its
// soname: the name in lower case, then the soname's number, after a "-" where the name ends in a
// digit ("libX11.so.6" in libx11-6, "libdecor-0.so.0" in libdecor-0-0).
std::string Package(std::string_view Soname) {
  const std::size_t so = Soname.find(".so.");
  if (so == std::string_view::npos || so == 0) return std::string(Soname);
  std::string name(Soname.substr(0, so));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const bool digit = name.back() >= '0' && name.back() <= '9';
  return name + (digit ? "-" : "") + std::string(Soname.substr(so + 4));
}

// Why Library did not load, from dlerror's Error: the plain case, a library that is not there,
// in plain words; anything else (a broken file, a library it needs missing) as the loader says.
std::string NotLoaded(std::string_view System, const char* Library, const std::string& Error) {
  const std::string needs = std::string(System) + " needs " + Library;
  if (Error.starts_with(std::string(Library) + ": cannot open shared object file"))
    return needs + ", which is not installed (install the package " + Package(Library) + ")";
  return needs + ", which cannot be loaded: " + Error;
}

}  // namespace

std::optional<std::string> OpenLibraries(const TLibraryList& List, std::span<void*> Handles) {
  const int flags = (List.Binding == TBinding::Now ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL;
  for (std::size_t i = 0; i < List.Sonames.size() && i < Handles.size(); ++i) {
    Handles[i] = dlopen(List.Sonames[i], flags);
    if (!Handles[i]) {
      const char* error = dlerror();
      const std::string why = NotLoaded(List.System, List.Sonames[i], error ? error : "");
      CloseLibraries(Handles);
      return why;
    }
  }
  return std::nullopt;
}

void CloseLibraries(std::span<void*> Handles) noexcept {
  for (std::size_t i = Handles.size(); i-- > 0;)
    if (void* handle = std::exchange(Handles[i], nullptr)) dlclose(handle);
}

void* TFinder::operator()(std::size_t Library, const char* Name) {
  void* function = FList.DefaultFirst ? dlsym(RTLD_DEFAULT, Name) : nullptr;
  if (!function) function = dlsym(FHandles[Library], Name);
  if (!function && FMissing.empty()) {
    const char* soname = FList.Sonames[Library];
    FMissing = std::string(FList.System) + " needs a newer " + soname + " (it has no " + Name +
               "; update the package " + Package(soname) + ")";
  }
  return function;
}

std::optional<std::string> TFinder::Finish() {
  if (FMissing.empty()) return std::nullopt;
  CloseLibraries(FHandles);
  return std::move(FMissing);
}

bool IsMissingLibrary(std::string_view Why) {
  return Why.find(" needs ") != std::string_view::npos;
}

}  // namespace linuxui
