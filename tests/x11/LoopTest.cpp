// SPDX-License-Identifier: MIT
// The X11 loop's other clients, through a test-only program: a callback once the first frame is
// up, callbacks posted for the next turns, descriptors waited on to write and to a deadline, and
// one to read, each called from the loop in that order.
#include <signal.h>

#include "tests/x11/X11Test.h"
#include "ui/Application.h"

namespace x11test {
namespace {

TEST(Loop, RunsTheFirstFrameCallbackAndCallsAWatchedDescriptor) {
  xdriver::TServer server;
  xdriver::TProcess program({MIDLINE_LOOP_CLIENTS}, {{"DISPLAY", server.Name()}});
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  EXPECT_EQ(
      program.Stdout(),
      "first frame\nlater\nposted 1\nposted 2\nposted 3\ndeadline\nroom to write\nreadable\n");
  EXPECT_EQ(program.Stderr(), "");
}

// A loop's client that fails with something that is no std::exception fails as a handler does:
// a box, and the program goes on.
TEST_F(OnXvfb, ALoopClientsFailureOfAnyKindIsABoxAndTheFormGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_HELD_BUFFERS));
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Program->Stdout() == "shown\n"; }))
      << Program->Stderr();
  kill(Program->Pid(), SIGUSR2);
  const xdriver::TWindow box = Display.WaitForWindow(DefaultTitle(MIDLINE_HELD_BUFFERS));
  ASSERT_NE(box, 0u) << Program->Stderr();
  Display.Close(box);
  kill(Program->Pid(), SIGUSR1);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Program->Stdout() == "shown\ndrew 1\n"; }))
      << Program->Stdout();
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

}  // namespace
}  // namespace x11test
