// SPDX-License-Identifier: MIT
// The Wayland window system, as the Linux program's choice of window systems sees it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/WindowSystem.h"

namespace wayland {

// Why no compositor can be used ("no Wayland compositor answers at wayland-0"), or nullopt when
// one answered; that connection is kept for Create.
std::optional<std::string> WhyUnreachable();
// Not yet connected; takes over the connection WhyUnreachable opened, its globals already asked
// for.
std::unique_ptr<TWindowSystem> Create();

}  // namespace wayland
