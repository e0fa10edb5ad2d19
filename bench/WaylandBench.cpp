// SPDX-License-Identifier: MIT
// Start-up, click latency and peak memory of midline beside the Wayland floor (the same window on
// bare libwayland-client, xdg-shell and wl_shm) and a GTK 3 program doing the same, on one
// headless sway (which draws the frames) or on one mutter nested on Xvfb (which draws none: there
// midline draws its own, and the floor goes without), the three taking turns run by run.
//   midline_wayland_bench [--mutter] MIDLINE FLOOR GTK [RUNS [CLICKS]]
// The times are the compositor's own: it runs with WAYLAND_DEBUG=server and logs every request
// it receives, with the time it read it (CLOCK_REALTIME, microseconds), and this program reads
// that log. Start-up is from just before exec until sway receives the commit of the first buffer
// of the program's toplevel (each of the three draws the whole window, button included, before
// that commit; the picture is checked against the settled one afterwards). A click is from sway
// receiving the virtual pointer's release (mutter: sending the release to the program) until it
// receives the program's next commit of new pixels on the toplevel (the line's 680 writes; checked
// on the screen to be exactly the 341 pixels). Neither includes the compositor's own rendering,
// which runs on its clock and is the same for any client. Peak memory: VmHWM after the clicks,
// when the shared objects it has mapped are counted too.
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/Measure.h"
#include "tests/support/PlottedLine.h"
#include "tests/wayland/driver/Mutter.h"
#include "tests/wayland/driver/WaylandDriver.h"

namespace {

using bench::Median;

using wldriver::TCompositor;
using xdriver::TImage;
using xdriver::TProcess;
using xdriver::TRect;

constexpr TRect kButton{512, 88, 75, 25};
constexpr std::uint32_t kBlack = 0;
// After a press or a release, so long without a new commit counts as done: more than two
// frames of the compositor's 60 Hz, so a program that waits for its frame callback is not cut off.
constexpr std::chrono::milliseconds kQuiet{40};

// Now in the clock of sway's log: CLOCK_REALTIME in microseconds, modulo 2^32.
std::uint32_t LogNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000000 +
                                    static_cast<std::uint64_t>(t.tv_nsec) / 1000);
}

// From A to B in milliseconds, across the clock's wrap.
double Ms(std::uint32_t A, std::uint32_t B) {
  return static_cast<std::int32_t>(B - A) / 1000.0;
}

// What one run's program did, as sway logged it.
struct TWatch {
  std::uint32_t Since = 0;                       // earlier lines belong to someone else
  std::uint32_t Connected = 0;                   // its first request
  std::uint32_t Created = 0;                     // its toplevel
  std::string Surface;                           // "wl_surface@N." of its toplevel
  bool Attached = false;                         // a buffer attached and not yet committed
  std::vector<std::uint32_t> Commits;            // commits of a new buffer on the toplevel
  std::vector<std::uint32_t> Presses, Releases;  // the test's virtual pointer's left button

  void Line(std::uint32_t Time, std::string_view Text) {
    if (static_cast<std::int32_t>(Time - Since) < 0) return;
    if (!Connected && Text.starts_with("wl_display@1.get_registry(")) Connected = Time;
    if (Surface.empty()) {
      const std::string_view mark = ".get_xdg_surface(new id xdg_surface@";
      if (const std::size_t at = Text.find(mark); at != Text.npos) {
        const std::size_t from = Text.find("wl_surface@", at);
        const std::size_t to = Text.find(')', from);
        if (from != Text.npos && to != Text.npos) {
          Surface = std::string(Text.substr(from, to - from)) + ".";
          Created = Time;
        }
      }
      return;
    }
    if (Text.starts_with(Surface)) {
      const std::string_view request = Text.substr(Surface.size());
      if (request.starts_with("attach(")) Attached = request.find("nil") == request.npos;
      if (request == "commit()" && std::exchange(Attached, false)) Commits.push_back(Time);
    } else if ((Text.starts_with("zwlr_virtual_pointer_v1@") ||
                Text.starts_with(" -> wl_pointer@")) &&
               Text.find(".button(") != Text.npos && Text.find(", 272, ") != Text.npos) {
      (Text.ends_with(", 1)") ? Presses : Releases).push_back(Time);
    }
  }
};

// The compositor's standard error, read line by line as it comes.
class TLog {
 public:
  explicit TLog(TProcess& Compositor) : FCompositor(Compositor) {}
  void Read(TWatch* Watch) {
    const std::string& all = FCompositor.Stderr();
    for (std::size_t end; (end = all.find('\n', FAt)) != std::string::npos; FAt = end + 1) {
      const std::string_view line(all.data() + FAt, end - FAt);
      // "[ 832643.151] wl_surface@3.commit()"; events sent are marked "-> ", and only the
      // pointer's buttons among them are looked at.
      const std::size_t close = line.find("] ");
      if (!Watch || line.empty() || line[0] != '[' || close == line.npos) continue;
      const std::string stamp(line.substr(1, close - 1));
      const std::size_t dot = stamp.find('.');
      if (dot == std::string::npos) continue;
      const std::string_view text = line.substr(close + 2);
      if (text.starts_with(" -> ") && !text.starts_with(" -> wl_pointer@")) continue;
      const auto time = static_cast<std::uint32_t>(std::stoul(stamp.substr(0, dot)) * 1000 +
                                                   std::stoul(stamp.substr(dot + 1)));
      Watch->Line(time, text);
    }
  }

 private:
  TProcess& FCompositor;
  std::size_t FAt = 0;
};

struct TProgram {
  std::string Name, Path;
  TProcess::TEnvironment Env;
};

struct TRun {
  double Connected = 0, Created = 0, Drawn = 0;
  std::vector<double> Clicks;
  int ExtraCommits = 0;   // commits of new pixels after the first one of a click
  bool LateLine = false;  // the line showed only after the quiet time: its click is not timed right
  long PeakKiB = 0;
  long Libraries = 0;  // shared objects mapped once it has drawn the line
};

// The compositor the programs run on, its screen and its seat: a headless sway, or mutter
// nested on Xvfb.
class TScreen {
 public:
  explicit TScreen(bool Mutter) {
    const TProcess::TEnvironment debug{{"WAYLAND_DEBUG", "server"}};
    if (Mutter) {
      FMutter = std::make_unique<wldriver::TMutter>(1280, 1024, 1, debug);
    } else {
      FSway = std::make_unique<TCompositor>(TCompositor::Sway, debug);
      FSeat = std::make_unique<wldriver::TSeat>(*FSway);
    }
  }
  bool Mutter() const { return FMutter != nullptr; }
  TProcess& Process() { return FSway ? FSway->Process() : FMutter->Process(); }
  std::unique_ptr<TProcess> Run(const std::string& Path, const TProcess::TEnvironment& Env) {
    return FSway ? FSway->Run({Path}, Env) : FMutter->Run({Path}, Env);
  }
  TImage Screenshot(const TRect& R) {
    if (FSway) return FSway->Screenshot(R);
    const TImage all = FMutter->Screen();
    TImage part;
    part.Width = R.Width, part.Height = R.Height;
    for (int y = R.Top; y < R.Top + R.Height; ++y)
      for (int x = R.Left; x < R.Left + R.Width; ++x)
        part.Pixels.push_back(x >= 0 && y >= 0 && x < all.Width && y < all.Height ? all.At(x, y)
                                                                                  : 0);
    return part;
  }
  void MoveTo(int X, int Y) { FSway ? FSeat->MoveTo(X, Y) : FMutter->MoveTo(X, Y); }
  void Press() { FSway ? FSeat->Press() : FMutter->Press(); }
  void Release() { FSway ? FSeat->Release() : FMutter->Release(); }
  // The window's client area on the screen, and sway's id of it.
  std::optional<std::pair<TRect, long>> Find() {
    if (FSway) {
      const std::optional<wldriver::TToplevel> top = wldriver::WaitForToplevel(*FSway, "Form1");
      if (!top) return std::nullopt;
      return std::pair{top->Content, top->Id};
    }
    // mutter names no window's place: the client area is where the form's grey starts, the
    // button at its place in it.
    std::optional<TRect> found;
    xdriver::WaitUntil([&] { return (found = GreyArea(FMutter->Screen())).has_value(); });
    if (!found) return std::nullopt;
    return std::pair{*found, 0L};
  }
  // Ends the program as its user would: sway closes the window; on mutter, whose windows no
  // other client may close, the program is asked to end.
  bool Close(long Id, TProcess& Program) {
    if (FSway) {
      FSway->Command("[con_id=" + std::to_string(Id) + "] kill");
      return Program.Wait() == 0;
    }
    kill(Program.Pid(), SIGTERM);
    Program.Wait();
    return true;
  }
  const std::string& RuntimeDir() const { return FSway->RuntimeDir(); }

 private:
  // The top-left of the first place where the form's grey runs 400 pixels wide and 300 high.
  static std::optional<TRect> GreyArea(const TImage& P) {
    constexpr std::uint32_t kGrey = 0xF0F0F0;
    for (int y = 0; y + 300 < P.Height; ++y)
      for (int x = 0; x + 400 < P.Width; ++x) {
        if (P.At(x, y) != kGrey || (x > 0 && P.At(x - 1, y) == kGrey) ||
            (y > 0 && P.At(x, y - 1) == kGrey))
          continue;
        bool all = true;
        for (int i = 0; i < 400 && all; ++i) all = P.At(x + i, y) == kGrey;
        for (int i = 0; i < 300 && all; ++i) all = P.At(x, y + i) == kGrey;
        if (all) return TRect{x, y, 870, 616};
      }
    return std::nullopt;
  }

  std::unique_ptr<TCompositor> FSway;
  std::unique_ptr<wldriver::TSeat> FSeat;
  std::unique_ptr<wldriver::TMutter> FMutter;
};

class TBench {
 public:
  explicit TBench(bool Mutter) : FScreen(Mutter), FLog(FScreen.Process()), FLine(ButtonLine()) {}
  bool OnMutter() const { return FScreen.Mutter(); }

  // One start, Clicks presses, one close. Button is the picture of the drawn button, once known.
  TRun Run(const TProgram& P, int Clicks, std::optional<TImage>& Button) {
    FScreen.MoveTo(0, 0);  // away from where the window comes up, so nothing enters it at once
    Settle(nullptr);
    TWatch watch;
    TRun run;
    watch.Since = LogNow();
    const std::unique_ptr<TProcess> program = FScreen.Run(P.Path, P.Env);
    if (!Poll(watch, [&] { return !watch.Commits.empty(); })) Fail(P, "no first frame", *program);
    run.Connected = Ms(watch.Since, watch.Connected);
    run.Created = Ms(watch.Since, watch.Created);
    run.Drawn = Ms(watch.Since, watch.Commits[0]);

    // Not timed: the picture it settles on, and where it is.
    const std::optional<std::pair<TRect, long>> top = FScreen.Find();
    if (!top) Fail(P, "no window Form1 on the screen", *program);
    const TRect c = top->first;
    const TRect button{c.Left + kButton.Left, c.Top + kButton.Top, kButton.Width, kButton.Height};
    if (!Button) Button = Settled(button, watch);
    if (!Poll(watch, [&] { return FScreen.Screenshot(button) == *Button; }))
      Fail(P, "its button is not the one it drew before", *program);

    FScreen.MoveTo(button.Left + button.Width / 2, button.Top + button.Height / 2);
    Settle(&watch);
    for (int i = 0; i < Clicks; ++i) {
      std::size_t commits = watch.Commits.size();
      FScreen.Press();
      // Sunken, and its frame shown: the release alone is timed.
      if (!Poll(watch, [&] { return watch.Commits.size() > commits; }))
        Fail(P, "the button does not go down", *program);
      Settle(&watch);
      commits = watch.Commits.size();
      const std::size_t releases = watch.Releases.size();
      FScreen.Release();
      if (!Poll(watch,
                [&] { return watch.Commits.size() > commits && watch.Releases.size() > releases; }))
        Fail(P, "nothing committed after a click", *program);
      Settle(&watch);
      run.Clicks.push_back(Ms(watch.Releases.back(), watch.Commits.back()));
      run.ExtraCommits += static_cast<int>(watch.Commits.size() - commits - 1);
    }
    if (Clicks > 0 && LineErrors(c) > 0) {
      run.LateLine = true;
      int errors = 0;
      const auto exact = [&] { return (errors = LineErrors(c)) == 0; };
      if (!Poll(watch, exact, std::chrono::seconds{2}))
        Fail(P, "the line is not exactly the 341 pixels (" + std::to_string(errors) + " wrong)",
             *program);
    }
    run.PeakKiB = bench::StatusKiB(program->Pid(), "VmHWM");
    run.Libraries = bench::MappedLibraries(program->Pid());
    if (!FScreen.Close(top->second, *program)) Fail(P, "closing did not end it with 0", *program);
    return run;
  }

  // Until a run that finds no compositor ends: loading, the libraries' own set-up, the failure.
  double LoadMs(const TProgram& P) {
    TProcess::TEnvironment env = P.Env;
    env.push_back({"WAYLAND_DISPLAY", "wayland-none"});
    const auto start = std::chrono::steady_clock::now();
    FScreen.Run(P.Path, env)->Wait();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }

 private:
  [[noreturn]] void Fail(const TProgram& P, const std::string& What, TProcess& Program) {
    throw std::runtime_error(P.Name + ": " + What + "; its stderr: " + Program.Stderr());
  }

  // Reads the log until Condition holds, tightly but not flat out: the program shares the machine.
  template <class F>
  bool Poll(TWatch& Watch, F&& Condition, std::chrono::milliseconds Timeout = xdriver::kTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
      FLog.Read(&Watch);
      if (Condition()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds{20});
    }
  }

  // Reads the log until no new pixels have come for kQuiet.
  void Settle(TWatch* Watch) {
    std::size_t seen = Watch ? Watch->Commits.size() : 0;
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - last < kQuiet) {
      FLog.Read(Watch);
      if (Watch && Watch->Commits.size() != seen) {
        seen = Watch->Commits.size();
        last = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(std::chrono::microseconds{200});
    }
  }

  // The picture in R once it has stayed the same for a while.
  TImage Settled(const TRect& R, TWatch& Watch) {
    return bench::Settled([&] { return FScreen.Screenshot(R); }, [&] { Settle(&Watch); }, 10);
  }

  // How many pixels of the line's box are not as the line has them.
  int LineErrors(const TRect& Content) {
    const TImage picture = FScreen.Screenshot({Content.Left, Content.Top, 341, 261});
    int errors = 0;
    for (int y = 0; y <= 260; ++y)
      for (int x = 0; x <= 340; ++x)
        errors += (picture.At(x, y) == kBlack) != FLine.contains({x, y});
    return errors;
  }

  TScreen FScreen;
  TLog FLog;
  std::set<std::pair<int, int>> FLine;
};

struct TFigures {
  std::vector<double> Connected, Created, Drawn, Clicks, Peak, Libraries, Load;
  int ExtraCommits = 0, LateLines = 0;
  void Add(const TRun& R) {
    Connected.push_back(R.Connected);
    Created.push_back(R.Created);
    Drawn.push_back(R.Drawn);
    Clicks.insert(Clicks.end(), R.Clicks.begin(), R.Clicks.end());
    Peak.push_back(static_cast<double>(R.PeakKiB));
    Libraries.push_back(static_cast<double>(R.Libraries));
    ExtraCommits += R.ExtraCommits;
    LateLines += R.LateLine;
  }
};

constexpr int kPrograms = 3;  // midline, the floor, GTK 3

// One figure of every run: a member of TFigures.
using TSeries = std::vector<double> TFigures::*;

// One figure's medians, each but the floor's with its ratio to the floor's.
void Row(const char* What, const TFigures (&F)[kPrograms], TSeries Field, const char* Format) {
  std::printf("%-31s", What);
  const double floor = Median(F[1].*Field);
  for (int p = 0; p < kPrograms; ++p) {
    const double median = Median(F[p].*Field);
    char value[32];
    std::snprintf(value, sizeof value, Format, median);
    if (p == 1)
      std::printf(" %10s", value);
    else
      std::printf(" %10s %6.2fx", value, floor > 0 ? median / floor : 0.0);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool mutter = argc > 1 && std::string_view(argv[1]) == "--mutter";
  if (mutter) --argc, ++argv;
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: midline_wayland_bench [--mutter] MIDLINE FLOOR GTK [RUNS [CLICKS]]\n");
    return 2;
  }
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 21;
  const int clicks = argc > 5 ? std::max(1, std::atoi(argv[5])) : 20;
  try {
    TBench bench(mutter);
    // No session bus for any of them; GTK on its Wayland backend.
    const TProcess::TEnvironment common{{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    TProcess::TEnvironment gtk = common;
    gtk.push_back({"GDK_BACKEND", "wayland"});
    const TProgram programs[kPrograms] = {
        {"midline", argv[1], common}, {"floor", argv[2], common}, {"GTK 3", argv[3], gtk}};
    std::optional<TImage> buttons[kPrograms];
    TFigures figures[kPrograms];
    // One run of each first, not counted: it fills the page cache and fontconfig's.
    for (int p = 0; p < kPrograms; ++p) bench.Run(programs[p], 1, buttons[p]);
    for (int r = 0; r < runs; ++r)
      for (int i = 0; i < kPrograms; ++i) {
        const int p = (r + i) % kPrograms;  // each takes every place in the order in turn
        figures[p].Add(bench.Run(programs[p], clicks, buttons[p]));
        figures[p].Load.push_back(bench.LoadMs(programs[p]));
      }
    std::printf("medians of %d runs each, %d clicks a run, the three taking turns on one %s\n",
                runs, clicks, mutter ? "mutter nested on Xvfb" : "headless sway");
    std::printf("%-31s %10s %7s %10s %10s %7s\n", "", "midline", "/floor", "floor", "GTK 3",
                "/floor");
    using F = TFigures;
    Row("start-up: exec to first frame", figures, &F::Drawn, "%.2f ms");
    Row("  exec to first request", figures, &F::Connected, "%.2f ms");
    Row("  exec to toplevel made", figures, &F::Created, "%.2f ms");
    Row("  exec to exit, no compositor", figures, &F::Load, "%.2f ms");
    Row("click to last pixel committed", figures, &F::Clicks, "%.3f ms");
    Row("peak RSS", figures, &F::Peak, "%.0f KiB");
    Row("shared objects mapped", figures, &F::Libraries, "%.0f");
    if (mutter) std::printf("on mutter midline draws its own frame; the floor draws none\n");
    for (int p = 0; p < kPrograms; ++p)
      if (figures[p].ExtraCommits > 0)
        std::printf("note: %s committed new pixels %d times more than once a click\n",
                    programs[p].Name.c_str(), figures[p].ExtraCommits);
    for (int p = 0; p < kPrograms; ++p)
      if (figures[p].LateLines > 0)
        std::printf("note: %s showed the line late, after the quiet time, in %d runs\n",
                    programs[p].Name.c_str(), figures[p].LateLines);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midline_wayland_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
