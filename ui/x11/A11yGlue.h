// The X11 loop's side of the accessibility bridge, until the window-system interface lands.
#pragma once

#include <poll.h>

#include <vector>

namespace x11 {
void StartBridge();
void FramePainted();
void AddWatched(std::vector<pollfd>& Fds);
void RunWatched(const std::vector<pollfd>& Fds);
void RunIdle();
bool HasIdle();
}  // namespace x11
