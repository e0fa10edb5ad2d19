// SPDX-License-Identifier: MIT
// midline's start-up with the accessibility bridge in each of its states, beside the floor (the
// same window on bare Xlib + Xft), on one private Xvfb, all taking turns run by run:
//   no session bus; a session bus with accessibility off; accessibility on.
// Start-up is from just before exec until the button is drawn as it will stay. With
// accessibility on, "registered" is until the accessibility registry lists the application, and
// peak RSS is taken after that (in every case once the program has answered two pings after
// its first frame).
//   midline_accessibility_bench MIDLINE FLOOR [RUNS]
#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "tests/support/SessionBus.h"
#include "tools/xdrive/XDriver.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::Poll;
using xdriver::TProcess;
using xdriver::TWindow;

// The accessibility registry, asked as a screen reader asks it: how many applications it holds.
class TRegistry {
 public:
  explicit TRegistry(const std::string& Address) {
    if (sd_bus_new(&FBus) < 0 || sd_bus_set_address(FBus, Address.c_str()) < 0 ||
        sd_bus_set_bus_client(FBus, 1) < 0 || sd_bus_start(FBus) < 0)
      throw std::runtime_error("cannot connect to the accessibility bus at " + Address);
  }
  ~TRegistry() { sd_bus_flush_close_unref(FBus); }

  int Applications() {
    sd_bus_message* reply = nullptr;
    int count = -1;
    if (sd_bus_call_method(FBus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                           "org.freedesktop.DBus.Properties", "Get", nullptr, &reply, "ss",
                           "org.a11y.atspi.Accessible", "ChildCount") >= 0)
      sd_bus_message_read(reply, "v", "i", &count);
    sd_bus_message_unref(reply);
    return count;
  }

 private:
  sd_bus* FBus = nullptr;
};

struct TRun {
  double Drawn = 0, Registered = 0;
  long PeakKiB = 0;
};

struct TFigures {
  std::vector<double> Drawn, Registered, Peak;
  void Add(const TRun& R) {
    Drawn.push_back(R.Drawn);
    Registered.push_back(R.Registered);
    Peak.push_back(static_cast<double>(R.PeakKiB));
  }
};

class TBench {
 public:
  TBench() : FDisplay(FServer.Name()), FOff(FServer.Name()), FOn(FServer.Name()) {
    if (!FOn.EnableAccessibility()) throw std::runtime_error("accessibility cannot be turned on");
    // The launcher, its bus and the registry are up before the first run, as on a desktop.
    FRegistry.emplace(FOn.AccessibilityBusAddress());
    if (FRegistry->Applications() < 0) throw std::runtime_error("no accessibility registry");
  }

  const xdriver::TSessionBus& Off() const { return FOff; }
  const xdriver::TSessionBus& On() const { return FOn; }

  // One start and one close. Button is the picture of the drawn button, once known.
  // Pings: whether it answers pings (the floor does not).
  TRun Run(const std::string& Path, const TProcess::TEnvironment& Env, bool Registers, bool Pings,
           std::optional<xdriver::TImage>& Button) {
    TRun run;
    TProcess::TEnvironment env{{"DISPLAY", FServer.Name()}};
    env.insert(env.end(), Env.begin(), Env.end());
    const auto start = Clock::now();
    TProcess program({Path}, env);
    TWindow form = 0, button = 0;
    if (!Poll([&] {
          if (!form) form = FDisplay.FindWindow("Form1");
          if (form && !button) button = FDisplay.FindChild(form, "Button1");
          return button && (!Button || FDisplay.Grab(button) == *Button);
        }))
      Fail(Path, "no button", program);
    run.Drawn = Ms(Clock::now() - start);
    if (!Button) Button = Settled(button);
    if (Registers) {
      if (!Poll([&] { return FRegistry->Applications() > 0; }))
        Fail(Path, "never registered", program);
      run.Registered = Ms(Clock::now() - start);
    }
    // Whatever the bridge does after the first frame is done once the program has answered
    // twice in its turn.
    if (Pings && (!FDisplay.Sync(form) || !FDisplay.Sync(form)))
      Fail(Path, "no answer to a ping", program);
    run.PeakKiB = bench::StatusKiB(program.Pid(), "VmHWM");
    FDisplay.Close(form);
    if (program.Wait() != 0) Fail(Path, "closing did not end it with 0", program);
    // Gone from the registry before the next run counts it again.
    if (Registers && !Poll([&] { return FRegistry->Applications() == 0; }))
      Fail(Path, "stays registered after its end", program);
    return run;
  }

 private:
  [[noreturn]] static void Fail(const std::string& Path, const std::string& What,
                                TProcess& Program) {
    throw std::runtime_error(Path + ": " + What + "; its stderr: " + Program.Stderr());
  }

  xdriver::TImage Settled(TWindow Button) {
    return bench::Settled([&] { return FDisplay.Grab(Button); },
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds{10}); }, 20);
  }

  xdriver::TServer FServer;
  xdriver::TDisplay FDisplay;
  xdriver::TSessionBus FOff, FOn;
  std::optional<TRegistry> FRegistry;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: midline_accessibility_bench MIDLINE FLOOR [RUNS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
  try {
    TBench bench;
    struct TCase {
      const char* Name;
      std::string Path;
      TProcess::TEnvironment Env;
      bool Registers, Pings;
    };
    const TProcess::TEnvironment noBus{{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                       {"XDG_RUNTIME_DIR", "/nonexistent"}};
    const std::vector<TCase> cases = {
        {"floor", argv[2], noBus, false, false},
        {"midline, no session bus", argv[1], noBus, false, true},
        {"midline, accessibility off", argv[1], bench.Off().Env(), false, true},
        {"midline, accessibility on", argv[1], bench.On().Env(), true, true},
    };
    std::vector<std::optional<xdriver::TImage>> buttons(cases.size());
    std::vector<TFigures> figures(cases.size());
    // One run of each first, not counted: it fills the page cache and fontconfig's.
    for (std::size_t c = 0; c < cases.size(); ++c)
      bench.Run(cases[c].Path, cases[c].Env, cases[c].Registers, cases[c].Pings, buttons[c]);
    for (int r = 0; r < runs; ++r)
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::size_t c = (static_cast<std::size_t>(r) + i) % cases.size();  // turns
        figures[c].Add(
            bench.Run(cases[c].Path, cases[c].Env, cases[c].Registers, cases[c].Pings, buttons[c]));
      }
    std::printf("medians of %d runs each, all taking turns on one Xvfb\n", runs);
    std::printf("%-28s %12s %8s %14s %10s\n", "", "button drawn", "/ floor", "registered",
                "peak RSS");
    const double floor = Median(figures[0].Drawn);
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const TFigures& f = figures[c];
      char registered[32] = "-";
      if (cases[c].Registers)
        std::snprintf(registered, sizeof registered, "%.2f ms", Median(f.Registered));
      std::printf("%-28s %9.2f ms %7.2fx %14s %6.0f KiB\n", cases[c].Name, Median(f.Drawn),
                  Median(f.Drawn) / floor, registered, Median(f.Peak));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midline_accessibility_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
