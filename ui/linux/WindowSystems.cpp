// SPDX-License-Identifier: MIT
// The Linux program's window systems, in order of preference: the first one that connects is the
// one the program runs on, unless MIDLINE_WINDOW_SYSTEM names one. What else another window
// system takes is in docs/seam.md.
#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Exception.h"
#include "ui/Text.h"
#include "ui/WindowSystem.h"
#include "ui/linux/LaunchTokens.h"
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
  const char* Name;     // as MIDLINE_WINDOW_SYSTEM names it
  const char* Session;  // where a user runs the program to have it
  // Why it cannot be tried ("DISPLAY is not set"), or nullopt when it can.
  std::optional<std::string> (*WhyUnreachable)();
  std::unique_ptr<TWindowSystem> (*Create)();
};

constexpr TChoice kChoices[] = {
#if MIDLINE_HAS_WAYLAND
    {"wayland", "a Wayland session", wayland::WhyUnreachable, wayland::Create},
#endif
#if MIDLINE_HAS_X11
    {"x11", "an X session", x11::WhyUnreachable, x11::Create},
#endif
};

constexpr const char* kChoiceVariable = "MIDLINE_WINDOW_SYSTEM";

// The choices to try: all of them, or the one the user named.
std::span<const TChoice> Choices() {
  const char* named = std::getenv(kChoiceVariable);
  if (!named || !*named) return kChoices;
  std::string valid;
  for (const TChoice& c : kChoices) {
    if (std::string_view(c.Name) == named) return {&c, 1};
    valid += (valid.empty() ? "" : " or ") + std::string(c.Name);
  }
  throw EOutOfResources(std::string(kChoiceVariable) + " is '" + ValidUtf8(named) +
                        "', which names no window system: set it to " + valid +
                        ", or unset it to have the first that works");
}

}  // namespace

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  linuxui::Tokens();  // read, and gone from the environment, whichever window system runs
  // Before any is tried: a write to a server or compositor that has gone must come back as an
  // error its window system reports, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  const std::span<const TChoice> choices = Choices();
  // Each is asked once: asking may take a bounded wait for an answer. One that is reachable but
  // fails to connect (a compositor without the interfaces a window needs) leaves the next one
  // to try, with its reason kept.
  std::vector<std::string> unreachable(choices.size());
  std::string failures;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (std::optional<std::string> why = choices[i].WhyUnreachable()) {
      unreachable[i] = std::move(*why);
      continue;
    }
    try {
      std::unique_ptr<TWindowSystem> system = choices[i].Create();
      system->Connect();
      return system;
    } catch (const std::bad_alloc&) {
      throw;  // memory, not this window system, is what failed: the next would fail as well
    } catch (const std::exception& e) {
      failures = e.what() + (failures.empty() ? "" : "; " + failures);
    }
  }
  // What failed to connect says best what is wrong; the last tried first, as below.
  if (!failures.empty()) throw EOutOfResources(failures);
  // One line naming every one tried, the last choice first: X, which most users look for. Where
  // a library is missing the user is in a session and needs the package the reason names, not
  // the hint to find one.
  std::string why, sessions;
  bool library = false;
  for (std::size_t i = choices.size(); i-- > 0;) {
    why += (why.empty() ? "" : "; ") + unreachable[i];
    sessions += (sessions.empty() ? "" : " or ") + std::string(choices[i].Session);
    library |= linuxui::IsMissingLibrary(unreachable[i]);
  }
  if (library) throw EOutOfResources("Cannot open display: " + why);
  const char* variable = std::getenv(kChoiceVariable);
  const bool named = variable && *variable;
  throw EOutOfResources("Cannot open display: " + why + " (run the program inside " + sessions +
                        (named ? ", or unset " + std::string(kChoiceVariable) : "") + ")");
}
