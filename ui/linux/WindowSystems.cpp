// The Linux program's window systems, in order of preference: the first one reachable is the one
// the program runs on. Another window system is one more line in kChoices.
#include <iterator>
#include <optional>
#include <string>

#include "ui/Exception.h"
#include "ui/WindowSystem.h"
#include "ui/linux/SharedLibraries.h"
// Each window system the build has (MIDLINE_WAYLAND and MIDLINE_X11 in CMakeLists.txt).
#if MIDLINE_HAS_WAYLAND
#include "ui/wayland/WaylandSystem.h"
#endif
#if MIDLINE_HAS_X11
#include "ui/x11/X11WindowSystem.h"
#endif

namespace {

struct TChoice {
  const char* Session;  // where a user runs the program to have it
  // Why it cannot be tried ("DISPLAY is not set"), or nullopt when it can.
  std::optional<std::string> (*Unreachable)();
  std::unique_ptr<TWindowSystem> (*Create)();
};

constexpr TChoice kChoices[] = {
#if MIDLINE_HAS_WAYLAND
    {"a Wayland session", wayland::Unreachable, wayland::Create},
#endif
#if MIDLINE_HAS_X11
    {"an X session", x11::Unreachable, x11::Create},
#endif
};

}  // namespace

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  // Each is asked once: asking may take a bounded wait for an answer.
  std::string reasons[std::size(kChoices)];
  for (std::size_t i = 0; i < std::size(kChoices); ++i) {
    std::optional<std::string> why = kChoices[i].Unreachable();
    if (!why) return kChoices[i].Create();
    reasons[i] = std::move(*why);
  }
  // One line naming every one tried, the last choice first: X, which most users look for. Where
  // a library is missing the user is in a session and needs the package the reason names, not
  // the hint to find one.
  std::string why, sessions;
  bool library = false;
  for (std::size_t i = std::size(kChoices); i-- > 0;) {
    why += (why.empty() ? "" : "; ") + reasons[i];
    sessions += (sessions.empty() ? "" : " or ") + std::string(kChoices[i].Session);
    library |= platform::IsMissingLibrary(reasons[i]);
  }
  if (library) throw EOutOfResources("Cannot open display: " + why);
  throw EOutOfResources("Cannot open display: " + why + " (run the program inside " + sessions +
                        ")");
}
