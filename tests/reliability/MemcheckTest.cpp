// SPDX-License-Identifier: MIT
// The programs under valgrind's memcheck on Xvfb: no invalid access, no use of an unset value,
// nothing definitely lost, through presses, error boxes and the close.
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/x11/X11Test.h"
#include "ui/Application.h"

namespace x11test {
namespace {

using namespace std::chrono_literals;

// Runs each case's program under valgrind, drives it through its window, then closes it and waits
// for its end before the next one starts. The options turn memcheck's findings into things a test
// can check: an error or a definite leak makes the exit code 99, and --quiet keeps valgrind's
// banner off stderr.
const std::vector<std::string> kMemcheck = {"--suppressions=" MIDLINE_SUPPRESSIONS,
                                            "--num-callers=40",
                                            "--error-exitcode=99",
                                            "--leak-check=full",
                                            "--show-leak-kinds=definite",
                                            "--errors-for-leak-kinds=definite",
                                            "--quiet"};

TEST_F(OnXvfb, UnderMemcheckPressesAndBoxesLeaveNoErrorAndNoLeak) {
  struct TCase {
    const char* Name;
    const char* Program;
    std::function<void(OnXvfb&)> Act;
  };
  const std::vector<TCase> cases = {
      {"HundredPresses", MIDLINE_PROGRAM,
       [](OnXvfb& t) {
         for (int i = 0; i < 100; ++i) {
           t.Display.Click(t.Button);
           // Syncs at i = 9, 19 and so on up to 99, so the last sync falls after the last press
           // and before the picture is compared.
           if (i % 10 == 9) {
             ASSERT_NO_FATAL_FAILURE(t.Sync());
           }
         }
         EXPECT_EQ(Differences(t.Picture(), Line()), "");
       }},
      {"TenErrorBoxes", MIDLINE_ALWAYS_FAILING,
       [](OnXvfb& t) {
         for (int i = 0; i < 10; ++i) {
           t.Display.Click(t.Button);
           const xdriver::TWindow box =
               t.Display.WaitForWindow(DefaultTitle(MIDLINE_ALWAYS_FAILING), 30s);
           ASSERT_NE(box, 0u) << t.Program->Stderr();
           t.Display.Focus(box);
           t.Display.Key(XK_Return);
           ASSERT_NO_FATAL_FAILURE(t.Sync());
         }
       }},
  };
  Patience = 60s;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = kMemcheck;
    // The program goes after the options, since valgrind runs the first argument that is not an
    // option.
    args.push_back(c.Program);
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_VALGRIND, args));
    ASSERT_NO_FATAL_FAILURE(c.Act(*this));
    Display.Close(Form);
    // valgrind's exit code is its own (99) when it found something.
    EXPECT_EQ(Program->Wait(120s), 0);
    // Under --quiet valgrind writes only what it has to report, so text here is its report or the
    // program's own complaint.
    EXPECT_EQ(Program->Stderr(), "");
  }
}

}  // namespace
}  // namespace x11test
