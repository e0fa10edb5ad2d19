// The X11 loop's other clients, through a test-only program: a callback once the first frame is
// up, callbacks posted for the next turns, descriptors waited on to write and to a deadline, and
// one to read, each called from the loop in that order.
#include "tests/x11/X11Test.h"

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

}  // namespace
}  // namespace x11test
