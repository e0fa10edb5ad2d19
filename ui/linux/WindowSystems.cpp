// The Linux program's window systems, in order of preference: the first one reachable is the one
// the program runs on. Another window system is one more line in kChoices.
#include <csignal>
#include <iterator>
#include <optional>
#include <string>

#include "ui/Exception.h"
#include "ui/WindowSystem.h"
#include "ui/wayland/WaylandSystem.h"
#include "ui/x11/X11WindowSystem.h"

namespace {

struct TChoice {
  const char* Session;  // where a user runs the program to have it
  // Why it cannot be tried ("DISPLAY is not set"), or nullopt when it can.
  std::optional<std::string> (*Unreachable)();
  std::unique_ptr<TWindowSystem> (*Create)();
};

constexpr TChoice kChoices[] = {
    {"a Wayland session", wayland::Unreachable, wayland::Create},
    {"an X session", x11::Unreachable, x11::Create},
};

}  // namespace

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  // Before any is tried: a write to a server or compositor that has gone must come back as an
  // error its window system reports, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  // Each is asked once: asking may take a bounded wait for an answer.
  std::string reasons[std::size(kChoices)];
  for (std::size_t i = 0; i < std::size(kChoices); ++i) {
    std::optional<std::string> why = kChoices[i].Unreachable();
    if (!why) return kChoices[i].Create();
    reasons[i] = std::move(*why);
  }
  // One line naming every one tried, the last choice first: X, which most users look for.
  std::string why, sessions;
  for (std::size_t i = std::size(kChoices); i-- > 0;) {
    why += (why.empty() ? "" : "; ") + reasons[i];
    sessions += (sessions.empty() ? "" : " or ") + std::string(kChoices[i].Session);
  }
  throw EOutOfResources("Cannot open display: " + why + " (run the program inside " + sessions +
                        ")");
}
