// SPDX-License-Identifier: MIT
// The launcher's start-up notification on sway: a window that has the keyboard asks for a token,
// as a desktop's launcher does, and the program started with it hands it back, so that it gets
// the keyboard although sway would give a new window of its own none; started without one it
// comes up working as well, the keyboard staying with the launcher. Under GNOME's shell, which
// launches with a start-up id alone, the shell's start-up sequence ends once the window is up.
#include <linux/input-event-codes.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/wayland/WaylandTest.h"
#include "tests/wayland/driver/GnomeShell.h"

namespace wltest {
namespace {

class Launched : public OnSway {
 protected:
  void SetUp() override {
    // A new window of the program's is given no keyboard of sway's own accord, and none follows
    // the pointer: only an activation gives it.
    Sway.Command("focus_follows_mouse no");
    Sway.Command("no_focus [app_id=\"midline\"]");
    Launcher = Sway.Run({MIDLINE_ACTIVATION_TOKEN});
    ASSERT_TRUE(xdriver::WaitUntil([&] {
                  return Launcher->Stdout().find('\n') != std::string::npos || !Launcher->Running();
                }) &&
                Launcher->Running())
        << "no token: " << Launcher->Stderr();
    Token = Launcher->Stdout().substr(0, Launcher->Stdout().find('\n'));
    // Out of the program's way, where the screenshots do not look.
    Sway.Command("[title=\"Launcher\"] move position 0 0");
  }

  // The title of the window that has the keyboard, as sway says.
  std::string FocusedTitle() {
    std::string title;
    auto walk = [&](auto& Self, const nlohmann::json& Node) -> void {
      if (Node.value("focused", false)) title = Node.value("name", "");
      for (const char* children : {"nodes", "floating_nodes"})
        if (Node.contains(children))
          for (const nlohmann::json& c : Node.at(children)) Self(Self, c);
    };
    walk(walk, Sway.Tree());
    return title;
  }

  std::unique_ptr<TProcess> Launcher;
  std::string Token;
};

// The token in either variable: XDG_ACTIVATION_TOKEN first, DESKTOP_STARTUP_ID where it is not
// given (as GNOME's shell launches, for both window systems alike).
struct TTokenIn {
  const char* Name;
  const char* Activation;  // "token": the launcher's; nullptr: not set
  const char* StartupId;
};

void PrintTo(const TTokenIn& T, std::ostream* Out) {
  *Out << T.Name;
}

class LaunchedWith : public Launched, public ::testing::WithParamInterface<TTokenIn> {};

TEST_P(LaunchedWith, TheLaunchersTokenTheProgramGetsTheKeyboard) {
  ASSERT_EQ(FocusedTitle(), "Launcher");
  auto value = [&](const char* V) -> std::optional<std::string> {
    if (!V) return std::nullopt;
    return std::string(V) == "token" ? Token : V;
  };
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {},
                                {{"XDG_ACTIVATION_TOKEN", value(GetParam().Activation)},
                                 {"DESKTOP_STARTUP_ID", value(GetParam().StartupId)}}));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return FocusedTitle() == "Form1"; }))
      << "the focus is on " << FocusedTitle();
  Seat.Key(KEY_SPACE);  // no click first
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(, LaunchedWith,
                         ::testing::Values(TTokenIn{"ActivationToken", "token", nullptr},
                                           TTokenIn{"StartupIdAlone", nullptr, "token"},
                                           TTokenIn{"BothTheActivationTokenFirst", "token",
                                                    "not-a-token-of-sways"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Launched, WithoutATokenTheProgramComesUpWorkingAndTheKeyboardStaysWithTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(
      Start(MIDLINE_PROGRAM, {},
            {{"XDG_ACTIVATION_TOKEN", std::nullopt}, {"DESKTOP_STARTUP_ID", std::nullopt}}));
  EXPECT_EQ(FocusedTitle(), "Launcher");
  Seat.Key(KEY_SPACE);              // the launcher's
  ASSERT_NO_FATAL_FAILURE(Sync());  // a press on the button, which gives the program the keyboard
  EXPECT_EQ(Differences(Picture(), {}, {kButton}), "");
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// GNOME's shell hands a program it launches (from the overview, a search, a desktop file) only
// DESKTOP_STARTUP_ID, on Wayland too: the program hands that back as its activation token, and
// the shell's start-up sequence for it ends once its window is up, rather than showing the
// launch spinner until the shell gives up on it.
TEST(OnGnomeShell, ALaunchFromTheShellEndsItsStartUpOnceTheWindowIsUp) {
  if (std::optional<std::string> why = wldriver::TGnomeShell::Missing()) GTEST_SKIP() << *why;
  wldriver::TGnomeShell shell({{std::string("midline-test.desktop"), MIDLINE_PROGRAM}});
  shell.Launch("midline-test.desktop");
  auto said = [&](const std::string& Line) {
    const std::vector<std::string> lines = shell.Said();
    return std::find(lines.begin(), lines.end(), Line) != lines.end();
  };
  auto starts = [&](const std::string& Prefix) {
    for (const std::string& line : shell.Said())
      if (line.starts_with(Prefix)) return line.substr(Prefix.size());
    return std::string();
  };
  ASSERT_TRUE(xdriver::WaitUntil([&] { return !starts("sequence ").empty(); }))
      << "the shell started no sequence: " << shell.Stderr();
  const std::string id = starts("sequence ");
  // The shell says one or the other of every sequence: it gives up on one 15 seconds after its
  // launch (and looks once a second).
  ASSERT_TRUE(xdriver::WaitUntil([&] { return said("complete " + id) || said("timeout " + id); },
                                 std::chrono::seconds(30)))
      << shell.Stderr();
  EXPECT_TRUE(said("complete " + id)) << "the shell gave up waiting for the window";
  EXPECT_TRUE(said("window Form1"));
}

}  // namespace
}  // namespace wltest
