// SPDX-License-Identifier: MIT
// The launcher's tokens are read once, at the first look, and are gone from the environment from
// then on, so that nothing the process starts inherits them; a value that is no token is dropped
// with a line saying so. Each case runs in a child process, whose first look is its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/linux/LaunchTokens.h"

namespace {

// Runs Check in a child process: it passes when Check finds nothing wrong ("") and the child's
// stderr matches Said.
void InChild(const std::function<std::string()>& Check, const char* Said = "") {
  EXPECT_EXIT(
      {
        const std::string wrong = Check();
        std::fputs(wrong.c_str(), stderr);
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), Said);
}

std::string Unset(const char* Variable) {
  return std::getenv(Variable) ? std::string(Variable) + " is still set; " : "";
}

TEST(LaunchTokens, AreReadOnceAndRemovedFromTheEnvironment) {
  InChild([] {
    setenv("XDG_ACTIVATION_TOKEN", "kwin-42", 1);
    setenv("DESKTOP_STARTUP_ID", "launcher-1-host-midline-0_TIME99", 1);
    linuxui::TTokens& tokens = linuxui::Tokens();
    std::string wrong = Unset("XDG_ACTIVATION_TOKEN") + Unset("DESKTOP_STARTUP_ID");
    if (tokens.Activation != "kwin-42") wrong += "activation token " + tokens.Activation + "; ";
    if (tokens.StartupId != "launcher-1-host-midline-0_TIME99")
      wrong += "startup ID " + tokens.StartupId + "; ";
    // Set again (as someone else may for a child): not read again.
    setenv("XDG_ACTIVATION_TOKEN", "another", 1);
    if (linuxui::Tokens().Activation != "kwin-42") wrong += "read a second time; ";
    // What a backend hands back it takes out, so that it is handed back once.
    tokens.Activation.clear();
    if (!linuxui::Tokens().Activation.empty()) wrong += "taken out, yet there; ";
    return wrong;
  });
}

TEST(LaunchTokens, AValueThatIsNoTokenIsDroppedAndSaid) {
  InChild(
      [] {
        setenv("XDG_ACTIVATION_TOKEN", std::string(1025, 'a').c_str(), 1);
        setenv("DESKTOP_STARTUP_ID", "line\nbreak", 1);
        const linuxui::TTokens& tokens = linuxui::Tokens();
        std::string wrong = Unset("XDG_ACTIVATION_TOKEN") + Unset("DESKTOP_STARTUP_ID");
        if (!tokens.Activation.empty() || !tokens.StartupId.empty()) wrong += "kept; ";
        return wrong;
      },
      "XDG_ACTIVATION_TOKEN is not a launcher's token .*\n"
      ".*DESKTOP_STARTUP_ID is not a launcher's token ");
}

TEST(LaunchTokens, TheLongestTokenAndUtf8TextAreKeptAndNoneIsEmpty) {
  InChild([] {
    setenv("XDG_ACTIVATION_TOKEN", std::string(1024, 'a').c_str(), 1);
    setenv("DESKTOP_STARTUP_ID",
           "Gr\xc3\xbc\xc3\x9f"
           "e_TIME1",
           1);
    std::string wrong;
    if (linuxui::Tokens().Activation.size() != 1024) wrong += "the longest token dropped; ";
    if (linuxui::Tokens().StartupId !=
        "Gr\xc3\xbc\xc3\x9f"
        "e_TIME1")
      wrong += "UTF-8 dropped; ";
    return wrong;
  });
  InChild([] {
    unsetenv("XDG_ACTIVATION_TOKEN");
    unsetenv("DESKTOP_STARTUP_ID");
    const linuxui::TTokens& tokens = linuxui::Tokens();
    return tokens.Activation.empty() && tokens.StartupId.empty() ? "" : "a token from nowhere";
  });
}

}  // namespace
