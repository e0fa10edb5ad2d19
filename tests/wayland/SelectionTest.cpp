// Which window system the one Linux program runs on: a reachable compositor first, else X.
#include <algorithm>

#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

TEST_F(OnSway, WithBothAWaylandAndAnXDisplayItIsANativeWaylandClient) {
  xdriver::TServer x;
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"DISPLAY", x.Name()}}));
  EXPECT_EQ(Form.Shell, "xdg_shell");
  xdriver::TDisplay display(x.Name());
  EXPECT_EQ(display.FindWindow("Form1"), 0u) << "a window on the X server too";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnSway, WithoutWaylandDisplayItUsesX) {
  // The runtime directory has only sway's socket, not the default one.
  xdriver::TServer x;
  Program = Sway.Run({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()}, {"WAYLAND_DISPLAY", std::nullopt}});
  xdriver::TDisplay display(x.Name());
  EXPECT_NE(display.WaitForWindow("Form1"), 0u) << Program->Stderr();
  EXPECT_TRUE(wldriver::Toplevels(Sway, "Form1").empty());
}

TEST(NoWindowSystem, OneLineNamesBothAndTheProgramEndsWithOne) {
  xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", std::nullopt},
                                                {"WAYLAND_DISPLAY", "midline-nowhere"},
                                                {"XDG_RUNTIME_DIR", ::testing::TempDir()}});
  EXPECT_EQ(program.Wait(), 1);
  const std::string& err = program.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
  EXPECT_NE(err.find("no Wayland compositor answered at midline-nowhere"), std::string::npos)
      << err;
}

}  // namespace
}  // namespace wltest
