// SPDX-License-Identifier: MIT
// The launcher's start-up notification on Wayland: the token it started the program with goes
// back to the compositor through xdg_activation_v1 once the form's first picture is committed,
// so that the desktop lets the new window take the keyboard rather than open it behind the
// launcher, and ends its busy cursor. A launcher that names only DESKTOP_STARTUP_ID (GNOME's
// shell, which starts programs for both window systems alike) gives the token there: its
// compositor takes the start-up id as an activation token, as toolkits hand it over. Where the
// compositor offers no such protocol the token is dropped.
#include "ui/wayland/Libraries.h"

#include "xdg-activation-v1-client-protocol.h"

#include <utility>

#include "ui/linux/LaunchTokens.h"
#include "ui/wayland/Wayland.h"

namespace wayland {

bool TWaylandSystem::ActivationGlobal(wl_registry* Registry, std::uint32_t Name,
                                      std::string_view Interface) {
  if (Interface != xdg_activation_v1_interface.name) return false;
  if (!FActivation)
    FActivation = static_cast<xdg_activation_v1*>(
        wl_registry_bind(Registry, Name, &xdg_activation_v1_interface, 1));
  return true;
}

void TWaylandSystem::DestroyActivation() {
  if (FActivation) xdg_activation_v1_destroy(FActivation);
  FActivation = nullptr;
}

// Once: the token is good for one activation, of the window the launcher started the program
// for; a later form, or the same one shown again, asks for nothing.
void TWaylandSystem::Activate(TTopLevel& T) {
  linuxui::TTokens& tokens = linuxui::Tokens();
  std::string token = std::exchange(tokens.Activation, {});
  std::string startupId = std::exchange(tokens.StartupId, {});
  if (token.empty()) token = std::move(startupId);
  if (token.empty() || !FActivation) return;
  xdg_activation_v1_activate(FActivation, token.c_str(), T.Surface);
}

}  // namespace wayland
