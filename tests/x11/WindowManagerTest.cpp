// SPDX-License-Identifier: MIT
// The program under a real window manager, openbox: the frame, the title, the icon, the
// keyboard around the message box, and closing through the window manager.
#include <X11/keysym.h>

#include "tests/x11/X11Test.h"

// After gtest: Xlib's macros (None, Bool...) would clash with its names.
#include <X11/Xlib.h>

namespace x11test {
namespace {

class UnderOpenbox : public OnXvfb {
 protected:
  void SetUp() override { Server.StartWindowManager(); }

  // openbox holds a press on a client until it has raised and focused the window, so a ping can
  // overtake the press: wait for the picture instead, and tell how it differs at the end.
  std::string EventualDifferences(const TPixels& Black) {
    std::string differences;
    xdriver::WaitUntil([&] { return (differences = Differences(Picture(), Black)).empty(); });
    return differences;
  }
};

// The tests start their program as soon as the window manager is up; a window it mapped while
// openbox was still starting would never be shown.
TEST(WindowManager, ShowsAWindowMappedTheMomentItIsUp) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    xdriver::TServer server;
    server.StartWindowManager();
    xdriver::TDisplay display(server.Name());
    const ::Window w = XCreateSimpleWindow(display.Dpy(), display.Root(), 0, 0, 100, 80, 0, 0, 0);
    XStoreName(display.Dpy(), w, "Early");
    XMapWindow(display.Dpy(), w);
    XFlush(display.Dpy());
    EXPECT_NE(display.WaitForWindow("Early"), 0u) << "openbox never showed the window";
  }
}

TEST_F(UnderOpenbox, FrameAndClientTogetherAreTheLayoutsSizeAndPlace) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A busy window manager may frame the window before it answers how large the frame is; the
  // program shrinks the client when the answer comes. Wait for that to settle.
  std::vector<long> frame;
  TRect client;
  const bool settled = xdriver::WaitUntil([&] {
    frame = Display.Longs(Form, "_NET_FRAME_EXTENTS");
    client = Display.Geometry(Form);
    return frame.size() == 4 && client.Width + frame[0] + frame[1] == 870 &&
           client.Height + frame[2] + frame[3] == 640 &&
           Display.Outer(Form) == TRect{192, 114, 870, 640};
  });
  EXPECT_TRUE(settled) << "client " << client.Width << "x" << client.Height << ", outer "
                       << Display.Outer(Form).Width << "x" << Display.Outer(Form).Height;
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_GT(frame[2], 0) << "openbox gives a title bar";
  EXPECT_EQ(Display.Name(Form), "Form1");
  EXPECT_EQ(Display.Bytes(Form, "_NET_WM_NAME"), "Form1");
  const std::vector<long> icon = Display.Longs(Form, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);
  EXPECT_EQ(icon.size(), 2u + 32 * 32);

  // The line starts at the client's corner, not the frame's.
  Display.Click(Button);
  EXPECT_EQ(EventualDifferences(Line()), "");
  Display.CloseThroughWindowManager(Form);
  EXPECT_EQ(Program->Wait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(UnderOpenbox, MinimisingAndRestoringErasesTheLineAndAPressDrawsItAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Display.Click(Button);
  ASSERT_EQ(EventualDifferences(Line()), "");
  Display.Minimise(Form);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(Form); })) << "not minimised";
  Display.Activate(Form);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Viewable(Form); })) << "not restored";
  EXPECT_EQ(EventualDifferences({}), "") << "the line outlived the restore";
  Display.Click(Button);
  EXPECT_EQ(EventualDifferences(Line()), "");
  Display.CloseThroughWindowManager(Form);
  EXPECT_EQ(Program->Wait(), 0);
}

TEST_F(UnderOpenbox, TheMessageBoxTakesTheKeysAndTheFormGetsThemBack) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_FAILING_FORM));
  Display.Click(Button);
  const xdriver::TWindow box = Display.WaitForWindow("Failingform");
  ASSERT_NE(box, 0u);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == box; }))
      << "the box did not get the keyboard";
  Display.Key(XK_Return);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(box); })) << "the box stays";
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == Form; }))
      << "the form did not get the keyboard back";
  Display.Key(XK_space);
  TPixels both = PlottedPixels(0, 0, 170, 130);
  both.insert(Line().begin(), Line().end());
  // openbox also takes the box's frame away in its own time.
  EXPECT_EQ(EventualDifferences(both), "") << "Space after the box did not press the button";
  Display.CloseThroughWindowManager(Form);
  EXPECT_EQ(Program->Wait(), 0);
}

}  // namespace
}  // namespace x11test
