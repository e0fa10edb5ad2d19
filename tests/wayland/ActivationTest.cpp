// SPDX-License-Identifier: MIT
// The launcher's start-up notification on sway: a window that has the keyboard asks for a token,
// as a desktop's launcher does, and the program started with it hands it back, so that it gets
// the keyboard although sway would give a new window of its own none; started without one it
// comes up working as well, the keyboard staying with the launcher.
#include <linux/input-event-codes.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "tests/wayland/WaylandTest.h"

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

TEST_F(Launched, WithTheLaunchersTokenTheProgramGetsTheKeyboard) {
  ASSERT_EQ(FocusedTitle(), "Launcher");
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"XDG_ACTIVATION_TOKEN", Token}}));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return FocusedTitle() == "Form1"; }))
      << "the focus is on " << FocusedTitle();
  Seat.Key(KEY_SPACE);  // no click first
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(Launched, WithoutATokenTheProgramComesUpWorkingAndTheKeyboardStaysWithTheLauncher) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"XDG_ACTIVATION_TOKEN", std::nullopt}}));
  EXPECT_EQ(FocusedTitle(), "Launcher");
  Seat.Key(KEY_SPACE);              // the launcher's
  ASSERT_NO_FATAL_FAILURE(Sync());  // a press on the button, which gives the program the keyboard
  EXPECT_EQ(Differences(Picture(), {}, {kButton}), "");
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

}  // namespace
}  // namespace wltest
