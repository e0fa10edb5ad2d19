// SPDX-License-Identifier: MIT
// The Wayland loop's other clients, through the X11 suite's test-only program: a callback once
// the compositor has shown the first frame, one asked for from there coming later, callbacks
// posted for the next turns, descriptors waited on to write and to a deadline, and one to read,
// each called from the loop in that order.
#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

TEST(Loop, RunsTheFirstFrameCallbacksFromTheLoopAndCallsAWatchedDescriptor) {
  TCompositor sway;
  std::unique_ptr<TProcess> program = sway.Run({MIDLINE_LOOP_CLIENTS});
  EXPECT_EQ(program->Wait(), 0) << program->Stderr();
  EXPECT_EQ(
      program->Stdout(),
      "first frame\nlater\nposted 1\nposted 2\nposted 3\ndeadline\nroom to write\nreadable\n");
  EXPECT_EQ(program->Stderr(), "");
}

}  // namespace
}  // namespace wltest
