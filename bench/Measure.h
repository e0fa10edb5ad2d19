// SPDX-License-Identifier: MIT
// What the window benchmarks share: medians, milliseconds, a poll that leaves the machine to the
// program under test, and a process's memory as the kernel counts it.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration D) {
  return std::chrono::duration<double, std::milli>(D).count();
}

inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const std::size_t n = V.size();
  return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// Polls tightly but not flat out: the program under test shares the machine.
template <class F>
bool Poll(F&& Condition, std::chrono::milliseconds Timeout = std::chrono::seconds{10}) {
  const auto deadline = Clock::now() + Timeout;
  while (!Condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds{10});
  }
  return true;
}

// What Grab returns once it has returned the same Times in a row, Wait between each: a picture
// that has settled.
template <class G, class W>
auto Settled(G&& Grab, W&& Wait, int Times) {
  auto last = Grab();
  for (int same = 0; same < Times;) {
    Wait();
    auto now = Grab();
    same = now == last ? same + 1 : 0;
    last = std::move(now);
  }
  return last;
}

// A field of /proc/PID/status in KiB ("VmHWM", the peak resident memory), or -1.
inline long StatusKiB(pid_t Pid, const std::string& Field) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(Field + ":")) return std::stol(line.substr(Field.size() + 1));
  return -1;
}

// How many shared objects the process has mapped (the dynamic loader among them), or -1.
inline long MappedLibraries(pid_t Pid) {
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  if (!maps) return -1;
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t path = line.find('/');
    if (path == std::string::npos) continue;
    const std::string file = line.substr(path);
    const std::string name = file.substr(file.rfind('/') + 1);
    if (name.find(".so") != std::string::npos) files.insert(file);
  }
  return static_cast<long>(files.size());
}

}  // namespace bench
