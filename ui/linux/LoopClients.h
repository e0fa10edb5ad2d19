// SPDX-License-Identifier: MIT
// What a Linux window system's loop keeps for its other clients (ui/WindowSystem.h): callbacks
// posted for the next idle turn, those that wait for the first frame, and the watched
// descriptors. Each backend polls its own connection; this adds the clients' descriptors and
// timeouts to the poll and calls them after it.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/WindowSystem.h"

namespace linuxui {

class TLoopClients {
 public:
  using TCallback = TWindowSystem::TCallback;
  using TWaitFor = TWindowSystem::TWaitFor;

  void Post(TCallback Callback);
  void AfterFirstFrame(TCallback Callback);
  // The first frame is on the screen: what waited for it is posted, and so is all that comes.
  void FirstFrameShown();

  void Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady);
  void Unwatch(int Fd);
  bool Watching() const { return !FWatches.empty(); }

  // Runs what was posted before this turn, in order; what they post waits for the next one.
  // False if nothing was posted.
  bool RunPosted();
  // Appends the watched descriptors, each with what it waits for now, to Fds, and returns how
  // long poll may wait in milliseconds: not at all with anything posted, else until the nearest
  // deadline, else without end (-1).
  int PrepareWait(std::vector<pollfd>& Fds);
  // After poll: calls each watched descriptor in Fds, from From on, that is ready or whose
  // deadline has come. A callback may watch or unwatch any descriptor.
  void Dispatch(const std::vector<pollfd>& Fds, std::size_t From);

 private:
  struct TWatch {
    std::function<TWaitFor()> WaitFor;
    TCallback OnReady;
    std::optional<std::chrono::steady_clock::time_point> Deadline;  // as PrepareWait found it
  };
  std::vector<TCallback> FPosted;
  std::vector<TCallback> FAfterFirstFrame;
  bool FShown = false;
  std::map<int, TWatch> FWatches;
};

}  // namespace linuxui
