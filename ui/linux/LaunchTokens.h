// SPDX-License-Identifier: MIT
// The launcher's hand-over: the token a desktop's launcher starts the program with, which the
// program hands back once its window is up, so that the desktop ends its busy cursor and lets
// the new window take the keyboard. Both Linux window systems' variables are read at the first
// call and removed from the environment at once, as toolkits do, so that nothing the process
// starts later inherits a token that is not its own.
#pragma once

#include <string>

namespace linuxui {

struct TTokens {
  std::string Activation;  // XDG_ACTIVATION_TOKEN: for xdg_activation_v1 on Wayland
  std::string StartupId;   // DESKTOP_STARTUP_ID: for the startup-notification messages on X11
};

// The tokens, empty where none was given (or a variable's value is no token: over 1024 bytes,
// not UTF-8 text, or holding control characters, said in one line on stderr). The backend that
// hands one back takes it out of here, so that it is handed back once.
TTokens& Tokens();

}  // namespace linuxui
