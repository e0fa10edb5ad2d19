// The X11 loop's other clients, through a test-only program: a callback once the first frame is
// up, and a watched descriptor, each called from the loop in that order.
#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

TEST(Loop, RunsTheFirstFrameCallbackAndCallsAWatchedDescriptor) {
  xdriver::TServer server;
  xdriver::TProcess program({MIDLINE_LOOP_CLIENTS}, {{"DISPLAY", server.Name()}});
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  EXPECT_EQ(program.Stdout(), "first frame\nlater\nreadable\n");
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace x11test
