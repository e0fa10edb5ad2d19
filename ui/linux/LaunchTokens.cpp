// SPDX-License-Identifier: MIT
#include "ui/linux/LaunchTokens.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/Text.h"
#include "ui/WindowEvents.h"

namespace linuxui {
namespace {

// Tokens are short (a launcher's name, a number and a time); a longer one would not fit in the
// one Wayland request that carries it.
constexpr std::size_t kMaxToken = 1024;

std::string Take(const char* Variable) {
  const char* value = std::getenv(Variable);
  std::string token = value ? value : "";
  unsetenv(Variable);
  const bool text =
      ValidUtf8(token) == token && std::none_of(token.begin(), token.end(), [](char C) {
        return static_cast<unsigned char>(C) < 0x20 || C == 0x7f;
      });
  if (token.size() > kMaxToken || !text) {
    std::fprintf(stderr,
                 "%s: %s is not a launcher's token (over %zu bytes, or not UTF-8 text), so the "
                 "launcher is not told that the window is up\n",
                 events::ProgramTitle().c_str(), Variable, kMaxToken);
    token.clear();
  }
  return token;
}

}  // namespace

TTokens& Tokens() {
  static TTokens tokens{Take("XDG_ACTIVATION_TOKEN"), Take("DESKTOP_STARTUP_ID")};
  return tokens;
}

}  // namespace linuxui
