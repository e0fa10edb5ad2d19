// The Wayland backend as the start-up choice sees it.
#pragma once

#include <memory>

#include "ui/WindowSystem.h"

struct wl_display;

// Whether a Wayland compositor answers at WAYLAND_DISPLAY (or the default socket); if so Display
// is the open connection, which CreateWaylandSystem takes over.
bool WaylandReachable(wl_display*& Display);
std::unique_ptr<TWindowSystem> CreateWaylandSystem(wl_display* Display = nullptr);
