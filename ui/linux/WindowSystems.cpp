// The Linux program's window systems, in order of preference: the first one reachable is the one
// the program runs on. Another window system is one more line in kChoices.
#include <iterator>
#include <optional>
#include <string>

#include "ui/Exception.h"
#include "ui/WindowSystem.h"
#include "ui/x11/X11WindowSystem.h"

namespace {

struct TChoice {
  const char* Session;  // where a user runs the program to have it
  // Why it cannot be tried ("DISPLAY is not set"), or nullopt when it can.
  std::optional<std::string> (*Unreachable)();
  std::unique_ptr<TWindowSystem> (*Create)();
};

constexpr TChoice kChoices[] = {
    {"an X session", x11::Unreachable, x11::Create},
};

}  // namespace

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  for (const TChoice& choice : kChoices)
    if (!choice.Unreachable()) return choice.Create();
  // One line naming every one tried, the last choice first: X, which most users look for.
  std::string why, sessions;
  for (auto choice = std::rbegin(kChoices); choice != std::rend(kChoices); ++choice) {
    why += (why.empty() ? "" : "; ") + choice->Unreachable().value_or("");
    sessions += (sessions.empty() ? "" : " or ") + std::string(choice->Session);
  }
  throw EOutOfResources("Cannot open display: " + why + " (run the program inside " + sessions +
                        ")");
}
