// Start-up, click latency and peak memory of midline beside the Wayland floor (the same window on
// bare libwayland-client, xdg-shell and wl_shm), midline once more with libdecor loading no
// plugin (what its cairo plugin costs), and a GTK 3 program doing the same, on one headless sway,
// the four taking turns run by run.
//   midline_wayland_bench MIDLINE FLOOR GTK [RUNS [CLICKS]]
// The times are the compositor's own: sway runs with WAYLAND_DEBUG=server and logs every request
// it receives, with the time it read it (CLOCK_REALTIME, microseconds), and this program reads
// that log. Start-up is from just before exec until sway receives the commit of the first buffer
// of the program's toplevel (each of the three draws the whole window, button included, before
// that commit; the picture is checked against the settled one afterwards). A click is from sway
// receiving the virtual pointer's release until it receives the program's next commit of new
// pixels on the toplevel (the line's 680 writes; checked on the screen to be exactly the 341
// pixels). Neither includes the compositor's own rendering, which runs on its clock and is the
// same for any client. Peak memory: VmHWM after the clicks.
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
    } else if (Text.starts_with("zwlr_virtual_pointer_v1@") && Text.find(".button(") != Text.npos &&
               Text.find(", 272, ") != Text.npos) {
      (Text.ends_with(", 1)") ? Presses : Releases).push_back(Time);
    }
  }
};

// Sway's standard error, read line by line as it comes.
class TLog {
 public:
  explicit TLog(TCompositor& C) : FCompositor(C) {}
  void Read(TWatch* Watch) {
    const std::string& all = FCompositor.Process().Stderr();
    for (std::size_t end; (end = all.find('\n', FAt)) != std::string::npos; FAt = end + 1) {
      const std::string_view line(all.data() + FAt, end - FAt);
      // "[ 832643.151] wl_surface@3.commit()"; events sent are marked "-> " and left out.
      const std::size_t close = line.find("] ");
      if (!Watch || line.empty() || line[0] != '[' || close == line.npos) continue;
      const std::string stamp(line.substr(1, close - 1));
      const std::size_t dot = stamp.find('.');
      if (dot == std::string::npos) continue;
      const std::string_view text = line.substr(close + 2);
      if (text.starts_with(" -> ")) continue;
      const auto time = static_cast<std::uint32_t>(std::stoul(stamp.substr(0, dot)) * 1000 +
                                                   std::stoul(stamp.substr(dot + 1)));
      Watch->Line(time, text);
    }
  }

 private:
  TCompositor& FCompositor;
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
};

class TBench {
 public:
  TBench()
      : FCompositor(TCompositor::Sway, {{"WAYLAND_DEBUG", "server"}}),
        FLog(FCompositor),
        FSeat(FCompositor),
        FLine(ButtonLine()) {}

  // One start, Clicks presses, one close. Button is the picture of the drawn button, once known.
  TRun Run(const TProgram& P, int Clicks, std::optional<TImage>& Button) {
    FSeat.MoveTo(0, 0);  // away from where the window comes up, so nothing enters it at once
    Settle(nullptr);
    TWatch watch;
    TRun run;
    watch.Since = LogNow();
    const std::unique_ptr<TProcess> program = FCompositor.Run({P.Path}, P.Env);
    if (!Poll(watch, [&] { return !watch.Commits.empty(); })) Fail(P, "no first frame", *program);
    run.Connected = Ms(watch.Since, watch.Connected);
    run.Created = Ms(watch.Since, watch.Created);
    run.Drawn = Ms(watch.Since, watch.Commits[0]);

    // Not timed: the picture it settles on, and where it is.
    const std::optional<wldriver::TToplevel> top = wldriver::WaitForToplevel(FCompositor, "Form1");
    if (!top) Fail(P, "no toplevel Form1 in sway's tree", *program);
    const TRect c = top->Content;
    const TRect button{c.Left + kButton.Left, c.Top + kButton.Top, kButton.Width, kButton.Height};
    if (!Button) Button = Settled(button, watch);
    if (!Poll(watch, [&] { return FCompositor.Screenshot(button) == *Button; }))
      Fail(P, "its button is not the one it drew before", *program);

    FSeat.MoveTo(button.Left + button.Width / 2, button.Top + button.Height / 2);
    Settle(&watch);
    for (int i = 0; i < Clicks; ++i) {
      std::size_t commits = watch.Commits.size();
      FSeat.Press();
      // Sunken, and its frame shown: the release alone is timed.
      if (!Poll(watch, [&] { return watch.Commits.size() > commits; }))
        Fail(P, "the button does not go down", *program);
      Settle(&watch);
      commits = watch.Commits.size();
      const std::size_t releases = watch.Releases.size();
      FSeat.Release();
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
      if (!Poll(
              watch, [&] { return (errors = LineErrors(c)) == 0; }, std::chrono::seconds{2}))
        Fail(P, "the line is not exactly the 341 pixels (" + std::to_string(errors) + " wrong)",
             *program);
    }
    run.PeakKiB = bench::StatusKiB(program->Pid(), "VmHWM");
    FCompositor.Command("[con_id=" + std::to_string(top->Id) + "] kill");
    if (program->Wait() != 0) Fail(P, "closing did not end it with 0", *program);
    return run;
  }

  // Until a run that finds no compositor ends: loading, the libraries' own set-up, the failure.
  const std::string& RuntimeDir() const { return FCompositor.RuntimeDir(); }

  double LoadMs(const TProgram& P) {
    TProcess::TEnvironment env = P.Env;
    env.push_back({"WAYLAND_DISPLAY", "wayland-none"});
    const auto start = std::chrono::steady_clock::now();
    FCompositor.Run({P.Path}, env)->Wait();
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
    return bench::Settled([&] { return FCompositor.Screenshot(R); }, [&] { Settle(&Watch); }, 10);
  }

  // How many pixels of the line's box are not as the line has them.
  int LineErrors(const TRect& Content) {
    const TImage picture = FCompositor.Screenshot({Content.Left, Content.Top, 341, 261});
    int errors = 0;
    for (int y = 0; y <= 260; ++y)
      for (int x = 0; x <= 340; ++x)
        errors += (picture.At(x, y) == kBlack) != FLine.contains({x, y});
    return errors;
  }

  TCompositor FCompositor;
  TLog FLog;
  wldriver::TSeat FSeat;
  std::set<std::pair<int, int>> FLine;
};

struct TFigures {
  std::vector<double> Connected, Created, Drawn, Clicks, Peak, Load;
  int ExtraCommits = 0, LateLines = 0;
  void Add(const TRun& R) {
    Connected.push_back(R.Connected);
    Created.push_back(R.Created);
    Drawn.push_back(R.Drawn);
    Clicks.insert(Clicks.end(), R.Clicks.begin(), R.Clicks.end());
    Peak.push_back(static_cast<double>(R.PeakKiB));
    ExtraCommits += R.ExtraCommits;
    LateLines += R.LateLine;
  }
};

constexpr int kPrograms = 4;  // midline, the floor, midline without libdecor's plugin, GTK 3

// One figure's medians, each but the floor's with its ratio to the floor's.
void Row(const char* What, const TFigures (&F)[kPrograms], std::vector<double> TFigures::*Field,
         const char* Format) {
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
  if (argc < 4) {
    std::fprintf(stderr, "usage: midline_wayland_bench MIDLINE FLOOR GTK [RUNS [CLICKS]]\n");
    return 2;
  }
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 21;
  const int clicks = argc > 5 ? std::max(1, std::atoi(argv[5])) : 20;
  try {
    TBench bench;
    // No session bus for any of them; GTK on its Wayland backend. The third is midline once more
    // with libdecor given an empty plugin folder: it then loads no plugin (and says so on its
    // standard error) and leaves the frame to sway, which draws it anyway.
    const std::string noPlugins = bench.RuntimeDir() + "/no-libdecor-plugins";
    std::filesystem::create_directory(noPlugins);
    const TProcess::TEnvironment common{{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    TProcess::TEnvironment bare = common, gtk = common;
    bare.push_back({"LIBDECOR_PLUGIN_DIR", noPlugins});
    gtk.push_back({"GDK_BACKEND", "wayland"});
    const TProgram programs[kPrograms] = {{"midline", argv[1], common},
                                          {"floor", argv[2], common},
                                          {"midline without libdecor's plugin", argv[1], bare},
                                          {"GTK 3", argv[3], gtk}};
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
    std::printf(
        "medians of %d runs each, %d clicks a run, the four taking turns on one headless "
        "sway\n",
        runs, clicks);
    std::printf("%-31s %10s %7s %10s %10s %7s %10s %7s\n", "", "midline", "/floor", "floor",
                "midline*", "/floor", "GTK 3", "/floor");
    using F = TFigures;
    Row("start-up: exec to first frame", figures, &F::Drawn, "%.2f ms");
    Row("  exec to first request", figures, &F::Connected, "%.2f ms");
    Row("  exec to toplevel made", figures, &F::Created, "%.2f ms");
    Row("  exec to exit, no compositor", figures, &F::Load, "%.2f ms");
    Row("click to last pixel committed", figures, &F::Clicks, "%.3f ms");
    Row("peak RSS", figures, &F::Peak, "%.0f KiB");
    std::printf("midline*: the same program with libdecor given no plugin to load\n");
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
