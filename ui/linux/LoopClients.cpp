// SPDX-License-Identifier: MIT
// The loop's other clients as the Linux window systems and the headless one keep them.
#include "ui/linux/LoopClients.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "ui/Exception.h"
#include "ui/WindowEvents.h"

namespace linuxui {
namespace {

// A failure in a client is shown and the loop goes on, as for any message.
void Guarded(const TWindowSystem::TCallback& Callback) {
  try {
    Callback();
  } catch (const std::exception& e) {
    events::Failure(Described(e));
  } catch (...) {
    events::Failure("Unknown failure");  // as the core's own dispatch says it
  }
}

}  // namespace

void TLoopClients::Post(TCallback Callback) {
  FPosted.push_back(std::move(Callback));
}

void TLoopClients::AfterFirstFrame(TCallback Callback) {
  if (FShown) return Post(std::move(Callback));
  FAfterFirstFrame.push_back(std::move(Callback));
}

void TLoopClients::FirstFrameShown() {
  FShown = true;
  for (TCallback& c : std::exchange(FAfterFirstFrame, {})) Post(std::move(c));
}

void TLoopClients::Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady) {
  FWatches[Fd] = {std::move(WaitFor), std::move(OnReady), std::nullopt};
}

void TLoopClients::Unwatch(int Fd) {
  FWatches.erase(Fd);
}

bool TLoopClients::RunPosted() {
  if (FPosted.empty()) return false;
  for (TCallback& c : std::exchange(FPosted, {})) Guarded(c);
  return true;
}

int TLoopClients::PrepareWait(std::vector<pollfd>& Fds) {
  using namespace std::chrono;
  std::optional<steady_clock::time_point> nearest;
  // A WaitFor may watch or unwatch (a connection found closed), so over a copy of the
  // descriptors.
  std::vector<int> watched;
  for (const auto& [fd, watch] : FWatches) watched.push_back(fd);
  for (int fd : watched) {
    auto it = FWatches.find(fd);
    if (it == FWatches.end()) continue;
    const auto waitFor = it->second.WaitFor;  // may unwatch itself
    const TWaitFor wanted = waitFor ? waitFor() : TWaitFor{};
    it = FWatches.find(fd);
    if (it == FWatches.end()) continue;
    it->second.Deadline = wanted.Deadline;
    const short events =
        static_cast<short>((wanted.Readable ? POLLIN : 0) | (wanted.Writable ? POLLOUT : 0));
    Fds.push_back({fd, events, 0});
    if (wanted.Deadline && (!nearest || *wanted.Deadline < *nearest)) nearest = wanted.Deadline;
  }
  if (!FPosted.empty()) return 0;
  if (!nearest) return -1;
  // Rounded up, so that poll never returns a little before the deadline only to wait again.
  const auto left = ceil<milliseconds>(*nearest - steady_clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

void TLoopClients::Dispatch(const std::vector<pollfd>& Fds, std::size_t From) {
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t i = From; i < Fds.size(); ++i) {
    auto it = FWatches.find(Fds[i].fd);  // an earlier callback may have dropped it
    if (it == FWatches.end()) continue;
    const bool ready = Fds[i].revents & (Fds[i].events | POLLHUP | POLLERR | POLLNVAL);
    const bool late = it->second.Deadline && *it->second.Deadline <= now;
    if (!ready && !late) continue;
    it->second.Deadline.reset();              // once per wait
    TCallback callback = it->second.OnReady;  // may unwatch itself
    Guarded(callback);
  }
}

}  // namespace linuxui
