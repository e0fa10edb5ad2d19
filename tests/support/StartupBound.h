// SPDX-License-Identifier: MIT
// What the X11 and Wayland tests of start-up's bound share: programs started against a server
// that stops answering, watched together so that each end is noticed as it comes, and judged by
// what the program said, with what code, and when.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/xdrive/Proxy.h"
#include "tools/xdrive/XDriver.h"

namespace startupbound {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program's bound on what it waits for in start-up, and how much later than that it may end,
// beyond the time it spent running or queued for a processor (which is not waiting for the
// server, and which a loaded machine or a sanitized build stretches).
inline constexpr auto kBound = 5s;
inline constexpr auto kSlack = 1s;

struct TRun {
  std::string Name;                          // for the failure messages
  std::unique_ptr<xdriver::TServer> Server;  // the run's own, if it has one: ends last
  std::unique_ptr<xdriver::TProxy> Proxy;    // between the program and its server, if any
  std::unique_ptr<xdriver::TProcess> Program;
  Clock::time_point Started = Clock::now();
};

enum class TOutcome {
  Told,   // ended with 1 and the one line, within the bound
  Shown,  // still running past the bound, its first frame shown
  Hangs,  // neither: a failure
};

// Watches every run until it ends or, still running, has waited past the bound and the slack;
// then judges each: an end must be exit code 1 and one line holding Said, no sooner than the
// bound and no later than the bound and the slack beyond its own busy time; one that runs on
// must have shown its first frame (Shown, asked of its process id), or it hangs.
inline std::vector<TOutcome> Judge(std::vector<TRun>& Runs, const std::string& Said,
                                   const std::function<bool(pid_t)>& Shown) {
  const std::size_t n = Runs.size();
  std::vector<std::optional<Clock::time_point>> ended(n);
  std::vector<bool> decided(n, false);
  auto busy = [](xdriver::TProcess& P) { return P.Ran() + P.Queued(); };
  for (;;) {
    bool waiting = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (decided[i]) continue;
      xdriver::TProcess& p = *Runs[i].Program;
      const auto now = Clock::now();
      if (!p.Running()) {
        ended[i] = now;
        decided[i] = true;
      } else if (now - Runs[i].Started - busy(p) > kBound + kSlack || now - Runs[i].Started > 60s) {
        decided[i] = true;
      } else {
        waiting = true;
      }
    }
    if (!waiting) break;
    std::this_thread::sleep_for(5ms);
  }
  std::vector<TOutcome> outcomes;
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(Runs[i].Name);
    xdriver::TProcess& p = *Runs[i].Program;
    if (!ended[i]) {
      const bool shown = Shown(p.Pid());
      EXPECT_TRUE(shown) << "start-up hangs past its bound, with no first frame and no line; "
                            "stderr: "
                         << p.Stderr();
      outcomes.push_back(shown ? TOutcome::Shown : TOutcome::Hangs);
      continue;
    }
    const auto elapsed = *ended[i] - Runs[i].Started;
    const std::string& err = p.Stderr();
    const bool told = p.Wait(0ms) == 1 && err.find(Said) != std::string::npos &&
                      std::count(err.begin(), err.end(), '\n') == 1;
    EXPECT_TRUE(told) << "exit code " << p.Wait(0ms).value_or(-1) << ", stderr: " << err;
    EXPECT_GE(elapsed, kBound) << "it gave up before the bound";
    EXPECT_LT(elapsed - busy(p), kBound + kSlack)
        << "of which busy: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(busy(p)).count() << " ms";
    outcomes.push_back(told ? TOutcome::Told : TOutcome::Hangs);
  }
  return outcomes;
}

// The server's messages a whole start-up takes through an unlimited Proxy: counted once Shown
// holds for the program and no more come for a while.
inline std::size_t WholeStartUp(xdriver::TProxy& Proxy, xdriver::TProcess& Program,
                                const std::function<bool(pid_t)>& Shown) {
  if (!xdriver::WaitUntil([&] { return Shown(Program.Pid()); })) return 0;
  std::size_t passed = Proxy.Passed();
  auto still = Clock::now();
  while (Clock::now() - still < 500ms) {
    std::this_thread::sleep_for(20ms);
    if (Proxy.Passed() != passed) passed = Proxy.Passed(), still = Clock::now();
  }
  return passed;
}

// Start(K) for each K from 0 to Total, Batch of them at a time, each judged as above: wherever
// the server falls silent, start-up ends in time or has shown its first frame.
inline std::vector<TOutcome> Sweep(std::size_t Total, std::size_t Batch,
                                   const std::function<TRun(std::size_t)>& Start,
                                   const std::string& Said,
                                   const std::function<bool(pid_t)>& Shown) {
  std::vector<TOutcome> outcomes;
  for (std::size_t first = 0; first <= Total; first += Batch) {
    std::vector<TRun> runs;
    for (std::size_t k = first; k <= std::min(Total, first + Batch - 1); ++k) {
      runs.push_back(Start(k));
      runs.back().Name = "silent after " + std::to_string(k) + " messages";
    }
    const std::vector<TOutcome> judged = Judge(runs, Said, Shown);
    outcomes.insert(outcomes.end(), judged.begin(), judged.end());
  }
  return outcomes;
}

}  // namespace startupbound
