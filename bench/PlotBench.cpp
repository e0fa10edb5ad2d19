// SPDX-License-Identifier: MIT
// The plotter's cost per pixel write, through the program's own path (Form1, its canvas, the
// backend's pixel write) into a surface that only counts, beside a Bresenham line of the same
// span written the same way. Ends with a table of nanoseconds per write and their ratio.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Unit1.h"
#include "plot/MidpointLine.h"
#include "ui/Application.h"
#include "ui/headless/Headless.h"

namespace {

// The button's segment has slope 260/340; every span keeps it, with x the longer axis.
int SpanY(int SpanX) {
  return static_cast<int>(std::int64_t{SpanX} * 13 / 17);
}

// Bresenham's line, one write per pixel, each through Form1's canvas as the plotter does it.
void DrawBresenhamLine(int X1, int Y1, int X2, int Y2) {
  const int dx = X2 > X1 ? X2 - X1 : X1 - X2;
  const int dy = Y2 > Y1 ? Y1 - Y2 : Y2 - Y1;  // kept negative
  const int sx = X1 < X2 ? 1 : -1;
  const int sy = Y1 < Y2 ? 1 : -1;
  std::int64_t err = std::int64_t{dx} + dy;
  for (;;) {
    Form1->Canvas()->SetPixel(X1, Y1, clBlack);
    if (X1 == X2 && Y1 == Y2) return;
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      X1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      Y1 += sy;
    }
  }
}

using TPlotter = void (*)(int, int, int, int);

// Draws one line per iteration and checks it wrote as many pixels as it should.
void Plot(benchmark::State& State, TPlotter Plotter, std::size_t ExpectedWrites) {
  const int span = static_cast<int>(State.range(0));
  const int spanY = SpanY(span);
  headless::TWindow& window = headless::WindowOf(*Form1);
  std::size_t writes = 0;
  for (auto _ : State) {
    const std::size_t before = window.WriteCount;
    Plotter(0, 0, span, spanY);
    writes = window.WriteCount - before;
  }
  if (writes != ExpectedWrites)
    State.SkipWithError(
        ("wrote " + std::to_string(writes) + " pixels, expected " + std::to_string(ExpectedWrites))
            .c_str());
  State.counters["writes"] = static_cast<double>(writes);
  State.counters["ns/write"] = benchmark::Counter(
      static_cast<double>(writes),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A span of 2^k along x halves into 2^k one-pixel pieces of two writes each.
void BM_Midpoint(benchmark::State& State) {
  Plot(State, DrawMidpointLine, 2 * static_cast<std::size_t>(State.range(0)));
}
void BM_Bresenham(benchmark::State& State) {
  Plot(State, DrawBresenhamLine, static_cast<std::size_t>(State.range(0)) + 1);
}

void Spans(benchmark::internal::Benchmark* B) {
  B->Unit(benchmark::kMicrosecond);
  for (int log2 : {8, 12, 16, 20}) B->Arg(std::int64_t{1} << log2);
}

BENCHMARK(BM_Midpoint)->Apply(Spans);
BENCHMARK(BM_Bresenham)->Apply(Spans);

// The console report, then a table of ns per write (medians when repeated) and the ratio.
// Of repeated runs only the medians are shown, as the machines are noisy.
class TRatioReporter : public benchmark::ConsoleReporter {
  // A run that stopped with an error: Google Benchmark 1.8 replaced error_occurred by skipped
  // (which also covers a run skipped on purpose), and 1.9 dropped error_occurred.
  static bool Failed(const auto& Result) {
    if constexpr (requires { Result.skipped; })
      return Result.skipped != decltype(Result.skipped){};
    else
      return Result.error_occurred;
  }

 public:
  TRatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& Runs) override {
    std::vector<Run> shown;
    for (const Run& run : Runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool repeated = run.repetitions > 1 && run.run_type == Run::RT_Iteration;
      if (repeated || (run.run_type == Run::RT_Aggregate && !median)) continue;
      shown.push_back(run);
      if (Failed(run) || !run.counters.contains("ns/write")) continue;
      const bool midpoint = run.run_name.function_name == "BM_Midpoint";
      (midpoint ? FMidpoint : FBresenham)[std::stoll(run.run_name.args)] = {
          run.counters.at("ns/write").value * 1e9, run.counters.at("writes").value};
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\n" << Row("span", "midpoint ns/write", "Bresenham ns/write", "ratio", "per line");
    for (const auto& [span, m] : FMidpoint) {
      auto it = FBresenham.find(span);
      if (it == FBresenham.end()) continue;
      const TCell& b = it->second;
      out << Row("2^" + std::to_string(std::countr_zero(static_cast<std::uint64_t>(span))),
                 Fixed(m.Ns), Fixed(b.Ns), Fixed(m.Ns / b.Ns) + "x",
                 Fixed(m.Ns * m.Writes / (b.Ns * b.Writes)) + "x");
    }
    if (FMidpoint.size() > 1)
      out << "midpoint ns/write, longest span over shortest: "
          << Fixed(FMidpoint.rbegin()->second.Ns / FMidpoint.begin()->second.Ns)
          << "x (1.00: the cost is linear in the span)\n";
  }

 private:
  struct TCell {
    double Ns = 0;
    double Writes = 0;
  };
  static std::string Fixed(double V) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", V);
    return buf;
  }
  static std::string Row(const std::string& A, const std::string& B, const std::string& C,
                         const std::string& D, const std::string& E) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-6s %18s %19s %7s %9s\n", A.c_str(), B.c_str(), C.c_str(),
                  D.c_str(), E.c_str());
    return buf;
  }
  std::map<std::int64_t, TCell> FMidpoint, FBresenham;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  headless::SetCountOnly(true);
  // The main form the way the program makes it, so that every write takes the real path.
  const int code = RunProgram([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  });
  benchmark::Shutdown();
  return code;
}
