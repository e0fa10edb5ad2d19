// SPDX-License-Identifier: MIT
// The program as a native Wayland client under valgrind's memcheck: no invalid access, no use of
// an unset value, nothing definitely lost, through presses, a resize, error boxes and the close.
#include <linux/input-event-codes.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/wayland/WaylandTest.h"
#include "ui/Application.h"

namespace wltest {
namespace {

using namespace std::chrono_literals;

TEST_F(OnSway, UnderMemcheckPressesResizesAndBoxesLeaveNoErrorAndNoLeak) {
  struct TCase {
    const char* Name;
    const char* Program;
    std::function<void(OnSway&)> Act;
  };
  const std::vector<TCase> cases = {
      {"PressesAndAResize", MIDLINE_PROGRAM,
       [](OnSway& t) {
         for (int i = 0; i < 30; ++i) t.ClickButton();
         ASSERT_EQ(t.WaitForPicture(Line(), {kButton}), "");
         // A new size is a new buffer.
         t.Sway.Command("[con_id=" + std::to_string(t.Form.Id) + "] resize set 400 300");
         // Slowed down by memcheck, the program answers late: each size is waited for until its
         // whole new buffer shows.
         ASSERT_TRUE(xdriver::WaitUntil(
             [&] {
               t.Refresh();
               return t.Form.Content.Width == 400 && Differences(t.Picture(), {}, {}).empty();
             },
             60s));
         t.Sway.Command("[con_id=" + std::to_string(t.Form.Id) + "] resize set 870 640");
         ASSERT_TRUE(xdriver::WaitUntil(
             [&] {
               t.Refresh();
               return t.Form.Content.Width == 870;
             },
             60s));
         ASSERT_TRUE(xdriver::WaitUntil(
             [&] {
               return ShowsRaisedButton(t.Picture(), kButton) &&
                      Differences(t.Picture(), {}, {kButton}).empty();
             },
             60s));
         t.ClickButton();
         ASSERT_EQ(t.WaitForPicture(Line(), {kButton}), "");
       }},
      {"FiveErrorBoxes", MIDLINE_ALWAYS_FAILING,
       [](OnSway& t) {
         const std::string title = DefaultTitle(MIDLINE_ALWAYS_FAILING);
         for (int i = 0; i < 5; ++i) {
           t.ClickButton();
           ASSERT_TRUE(wldriver::WaitForToplevel(t.Sway, title, 60s))
               << "no box after press " << i << "; stderr: " << t.Program->Stderr();
           t.Seat.Key(KEY_ENTER);
           ASSERT_TRUE(
               xdriver::WaitUntil([&] { return wldriver::Toplevels(t.Sway, title).empty(); }, 60s));
         }
       }},
  };
  Patience = 60s;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start(
        MIDLINE_VALGRIND,
        {"--suppressions=" MIDLINE_SUPPRESSIONS, "--suppressions=" MIDLINE_WAYLAND_SUPPRESSIONS,
         "--num-callers=40", "--error-exitcode=99", "--leak-check=full",
         "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--quiet", c.Program}));
    ASSERT_NO_FATAL_FAILURE(c.Act(*this));
    // valgrind's exit code is its own (99) when it found something.
    Sway.Command("[con_id=" + std::to_string(Form.Id) + "] kill");
    EXPECT_EQ(Program->Wait(120s), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

}  // namespace
}  // namespace wltest
