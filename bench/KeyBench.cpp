// SPDX-License-Identifier: MIT
// Key to line with a screen reader's keystroke listener registered (tests/atspi/client.py, as
// Orca registers one: synchronous and preemptive), midline beside the GTK 3 window of
// bench/GtkWindow.cpp, and both without a listener, on one private Xvfb and one session bus with
// accessibility on, taking turns run by run. Each run starts the program, gives it the keyboard,
// and once it has settled presses and releases Space; timed from the release until the line's
// end pixel is black. With a listener the key goes to the registry, the registry to the listener,
// and its answer back before the program acts on it.
//   midline_key_bench MIDLINE GTK [RUNS [EARLIER]]
// EARLIER, another build of midline (one from before a change, say), is timed without a listener
// beside them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "bench/XPixel.h"
#include "tests/support/SessionBus.h"
#include "tools/xdrive/XDriver.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::PixelAt;
using bench::Poll;
using xdriver::TProcess;
using xdriver::TWindow;

class TBench {
 public:
  TBench() : FDisplay(FServer.Name()), FBus(FServer.Name()) {
    if (!FBus.EnableAccessibility()) throw std::runtime_error("accessibility cannot be turned on");
  }

  // The listener, registered once this returns; null to have none.
  std::unique_ptr<TProcess> Listen() {
    std::unique_ptr<TProcess> listener =
        FBus.Start({"/usr/bin/python3", MIDLINE_ATSPI_CLIENT, "keys"});
    if (!Poll([&] { return listener->Stdout().find("READY\n") != std::string::npos; },
              std::chrono::seconds{30}))
      throw std::runtime_error("the keystroke listener did not start: " + listener->Stderr());
    return listener;
  }

  // Milliseconds from Space's release to the line.
  double Run(const std::string& Path, TProcess* Listener) {
    const std::size_t heardBefore = Listener ? Listener->Stdout().size() : 0;
    TProcess program({Path}, [&] {
      TProcess::TEnvironment env = FBus.Env();
      env.push_back({"DISPLAY", FServer.Name()});
      return env;
    }());
    const TWindow form = FDisplay.WaitForWindow("Form1");
    if (!form) throw std::runtime_error(Path + ": no window Form1");
    FDisplay.Focus(form);
    // Drawn, registered with the registry, and told of the listener: both toolkits do this
    // once idle after the first frame, well within this.
    std::this_thread::sleep_for(std::chrono::milliseconds{700});
    Display* dpy = FDisplay.Dpy();
    if (PixelAt(dpy, form, 340, 260) == 0) throw std::runtime_error(Path + ": a line already");
    FDisplay.KeyDown(XK_space);
    FDisplay.KeyUp(XK_space);
    const auto released = Clock::now();
    if (!Poll([&] { return PixelAt(dpy, form, 340, 260) == 0; }))
      throw std::runtime_error(Path + ": no line after Space; its stderr: " + program.Stderr());
    const double ms = Ms(Clock::now() - released);
    if (Listener && !Poll([&] {
          return Listener->Stdout().find("key=release 32 ", heardBefore) != std::string::npos;
        }))
      throw std::runtime_error(Path + ": the listener did not hear Space");
    FDisplay.Close(form);
    if (!program.Wait()) program.Kill();
    return ms;
  }

 private:
  xdriver::TServer FServer;
  xdriver::TDisplay FDisplay;
  xdriver::TSessionBus FBus;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: midline_key_bench MIDLINE GTK [RUNS [EARLIER]]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::stoi(argv[3]) : 15;
  try {
    TBench bench;
    struct TCase {
      const char* Name;
      std::string Path;
      bool Listened;
      std::vector<double> Ms;
    };
    std::vector<TCase> cases = {{"midline, no listener", argv[1], false, {}},
                                {"GTK 3, no listener", argv[2], false, {}},
                                {"midline, keystroke listener", argv[1], true, {}},
                                {"GTK 3, keystroke listener", argv[2], true, {}}};
    if (argc > 4)
      cases.insert(cases.begin() + 1, {"earlier midline, no listener", argv[4], false, {}});
    // Without a listener first, then with one: a listener, once registered, hears every key.
    for (const bool listened : {false, true}) {
      std::unique_ptr<TProcess> listener = listened ? bench.Listen() : nullptr;
      for (int run = 0; run < runs; ++run)
        for (TCase& c : cases)
          if (c.Listened == listened) c.Ms.push_back(bench.Run(c.Path, listener.get()));
    }
    std::printf("%-30s %12s %12s %12s\n", "key (Space) to line", "median", "min", "max");
    for (const TCase& c : cases) {
      const auto [low, high] = std::minmax_element(c.Ms.begin(), c.Ms.end());
      std::printf("%-30s %9.2f ms %9.2f ms %9.2f ms\n", c.Name, Median(c.Ms), *low, *high);
    }
    std::printf("(%d runs each)\n", runs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midline_key_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
