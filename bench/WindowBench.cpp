// SPDX-License-Identifier: MIT
// Start-up, click latency, peak memory and size of midline beside the floor (the same window on
// bare Xlib + Xft), on one private Xvfb, the two programs taking turns run by run.
//   midline_window_bench [--names=A,B] MIDLINE FLOOR [PHASES [RUNS [CLICKS]]]
// --names heads the two columns otherwise (two builds of midline compared: arm64 under emulation
// beside the native one).
// Start-up: from just before exec until the button is drawn as it will stay; "mapped" is until the
// server maps the window. Click: from the button's release until the line's last pixel is on the
// screen (the server draws one client's requests in order, so by then all 341 are). Peak RSS:
// VmHWM after the clicks. PHASES, a build of midline that reports its own start-up step by step,
// is run as often and its steps' medians shown. Both programs run as in an X11 desktop's
// session: with a runtime directory of their own (XDG_RUNTIME_DIR) that holds no Wayland socket.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/Measure.h"
#include "bench/XPixel.h"
#include "tests/support/PlottedLine.h"
#include "tools/xdrive/XDriver.h"

// After the layer's headers: Xlib's macros (Button1, None...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::PixelAt;
using bench::Poll;
using bench::StatusKiB;
using xdriver::TWindow;

constexpr xdriver::TRect kButton{512, 88, 75, 25};
constexpr std::uint32_t kBlack = 0;

struct TRun {
  double Mapped = 0, Drawn = 0;
  std::vector<double> Clicks;
  long PeakKiB = 0;
  std::string Stdout;
};

// The session's runtime directory, empty, made once.
const std::string& RuntimeDir() {
  static const std::string dir = [] {
    std::string d = "/tmp/midline-bench-XXXXXX";
    if (!mkdtemp(d.data())) throw std::runtime_error("cannot make a runtime directory");
    return d;
  }();
  return dir;
}

class TBench {
 public:
  TBench() : FDisplay(FServer.Name()), FLine(ButtonLine()) {}

  // One start, Clicks presses, one close. Button is the picture of the drawn button, once known.
  TRun Run(const std::string& Path, int Clicks, std::optional<xdriver::TImage>& Button) {
    Display* dpy = FDisplay.Dpy();
    TRun run;
    const auto start = Clock::now();
    xdriver::TProcess program({Path},
                              {{"DISPLAY", FServer.Name()}, {"XDG_RUNTIME_DIR", RuntimeDir()}});
    const TWindow form = WaitForMap();
    run.Mapped = Ms(Clock::now() - start);
    const TWindow button = FDisplay.FindChild(form, "Button1");
    if (!button) Fail(Path, "no child window Button1", program);
    if (!Button) Button = Settled(button);
    if (!Poll([&] { return FDisplay.Grab(button) == *Button; })) Fail(Path, "no button", program);
    run.Drawn = Ms(Clock::now() - start);

    FDisplay.MoveTo(button, kButton.Width / 2, kButton.Height / 2);
    for (int i = 0; i < Clicks; ++i) {
      XClearArea(dpy, form, 0, 0, 0, 0, False);  // the line gone again, and nobody told
      FDisplay.Press();
      // Sunken: the press is handled, so the release alone is timed.
      if (!Poll([&] { return PixelAt(dpy, button, 0, 0) != 0xFFFFFF; }))
        Fail(Path, "the button does not go down", program);
      const auto released = Clock::now();
      FDisplay.Release();
      if (!Poll([&] { return PixelAt(dpy, form, 340, 260) == kBlack; }))
        Fail(Path, "no line after a click", program);
      run.Clicks.push_back(Ms(Clock::now() - released));
    }
    if (Clicks > 0 && !WholeLine(form))
      Fail(Path, "the line is not exactly the 341 pixels", program);
    run.PeakKiB = StatusKiB(program.Pid(), "VmHWM");
    FDisplay.Close(form);
    if (program.Wait() != 0) Fail(Path, "closing did not end it with 0", program);
    run.Stdout = program.Stdout();
    return run;
  }

 private:
  [[noreturn]] static void Fail(const std::string& Path, const std::string& What,
                                xdriver::TProcess& Program) {
    throw std::runtime_error(Path + ": " + What + "; its stderr: " + Program.Stderr());
  }

  // The next top-level window named Form1 that the server maps.
  TWindow WaitForMap() {
    Display* dpy = FDisplay.Dpy();
    TWindow found = 0;
    Poll([&] {
      while (!found && XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && FDisplay.Name(e.xmap.window) == "Form1") found = e.xmap.window;
      }
      return found != 0;
    });
    if (!found) throw std::runtime_error("no window Form1 was mapped");
    return found;
  }

  // The button's picture once it has stayed the same for a while.
  xdriver::TImage Settled(TWindow Button) {
    return bench::Settled([&] { return FDisplay.Grab(Button); },
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds{10}); }, 20);
  }

  bool WholeLine(TWindow Form) {
    const xdriver::TImage picture = FDisplay.Grab(Form);
    for (int y = 0; y <= 260; ++y)
      for (int x = 0; x <= 340; ++x)
        if ((picture.At(x, y) == kBlack) != FLine.contains({x, y})) return false;
    return true;
  }

  xdriver::TServer FServer;
  xdriver::TDisplay FDisplay;
  std::set<std::pair<int, int>> FLine;
};

struct TFigures {
  std::vector<double> Mapped, Drawn, Clicks, Peak;
  void Add(const TRun& R) {
    Mapped.push_back(R.Mapped);
    Drawn.push_back(R.Drawn);
    Clicks.insert(Clicks.end(), R.Clicks.begin(), R.Clicks.end());
    Peak.push_back(static_cast<double>(R.PeakKiB));
  }
};

double FileKiB(const std::string& Path) {
  struct stat s = {};
  return stat(Path.c_str(), &s) == 0 ? static_cast<double>(s.st_size) / 1024 : 0;
}

void Row(const char* What, double Midline, double Floor, const char* Format) {
  char m[32], f[32];
  std::snprintf(m, sizeof m, Format, Midline);
  std::snprintf(f, sizeof f, Format, Floor);
  std::printf("%-32s %10s %10s %7.2fx\n", What, m, f, Floor > 0 ? Midline / Floor : 0.0);
}

// Until a run without any display ends: loading, the libraries' own set-up, and the failure.
double LoadMs(const std::string& Path) {
  const auto start = Clock::now();
  xdriver::TProcess program({Path}, {{"DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", RuntimeDir()}});
  program.Wait();
  return Ms(Clock::now() - start);
}

// "phase: NAME MS" lines, in order.
void AddPhases(const std::string& Stdout,
               std::vector<std::pair<std::string, std::vector<double>>>& Phases) {
  std::size_t i = 0;
  for (std::size_t at = 0; (at = Stdout.find("phase: ", at)) != std::string::npos; ++i) {
    const std::size_t end = Stdout.find('\n', at);
    const std::string line = Stdout.substr(at + 7, end - at - 7);
    const std::size_t space = line.rfind(' ');
    if (i >= Phases.size()) Phases.push_back({line.substr(0, space), {}});
    Phases[i].second.push_back(std::stod(line.substr(space + 1)));
    at = end;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string names[2] = {"midline", "floor"};
  if (argc > 1 && std::string_view(argv[1]).starts_with("--names=")) {
    const std::string_view list = std::string_view(argv[1]).substr(8);
    const std::size_t comma = list.find(',');
    if (comma == std::string_view::npos) {
      std::fprintf(stderr, "midline_window_bench: --names takes two names, A,B\n");
      return 2;
    }
    names[0] = list.substr(0, comma);
    names[1] = list.substr(comma + 1);
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: midline_window_bench [--names=A,B] MIDLINE FLOOR [PHASES [RUNS "
                 "[CLICKS]]]\n");
    return 2;
  }
  const std::string paths[2] = {argv[1], argv[2]};
  const std::string phases = argc > 3 ? argv[3] : "";
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 21;
  const int clicks = argc > 5 ? std::max(1, std::atoi(argv[5])) : 20;
  try {
    TBench bench;
    std::optional<xdriver::TImage> buttons[3];
    TFigures figures[2];
    std::vector<double> load[2];
    std::vector<std::pair<std::string, std::vector<double>>> steps;
    // One run of each first, not counted: it fills the page cache and fontconfig's.
    for (int p = 0; p < 2; ++p) bench.Run(paths[p], 1, buttons[p]);
    for (int r = 0; r < runs; ++r) {
      for (int i = 0; i < 2; ++i) {
        const int p = (r + i) % 2;  // each program goes first every other run
        figures[p].Add(bench.Run(paths[p], clicks, buttons[p]));
        load[p].push_back(LoadMs(paths[p]));
      }
      if (!phases.empty()) AddPhases(bench.Run(phases, 0, buttons[2]).Stdout, steps);
    }
    std::printf("medians of %d runs each, %d clicks a run, the two taking turns on one Xvfb\n",
                runs, clicks);
    std::printf("%-32s %10s %10s %8s\n", "", names[0].c_str(), names[1].c_str(), "ratio");
    const TFigures &m = figures[0], &f = figures[1];
    Row("start-up: exec to button drawn", Median(m.Drawn), Median(f.Drawn), "%.2f ms");
    Row("  exec to window mapped", Median(m.Mapped), Median(f.Mapped), "%.2f ms");
    Row("  exec to exit, no display", Median(load[0]), Median(load[1]), "%.2f ms");
    Row("click to last pixel", Median(m.Clicks), Median(f.Clicks), "%.3f ms");
    Row("peak RSS", Median(m.Peak), Median(f.Peak), "%.0f KiB");
    Row("binary", FileKiB(paths[0]), FileKiB(paths[1]), "%.0f KiB");
    if (!steps.empty()) {
      std::printf("\nmidline's start-up step by step (%s, medians):\n", phases.c_str());
      for (const auto& [name, ms] : steps)
        std::printf("  %-36s %7.2f ms\n", name.c_str(), Median(ms));
    }
    rmdir(RuntimeDir().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midline_window_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
