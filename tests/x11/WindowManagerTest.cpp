// The program under a real window manager, openbox: the frame, the title, the icon, the
// keyboard around the message box, and closing through the window manager.
#include <X11/keysym.h>

#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

class UnderOpenbox : public OnXvfb {
 protected:
  void SetUp() override { Server.StartWindowManager(); }
};

TEST_F(UnderOpenbox, FrameAndClientTogetherAreTheLayoutsSizeAndPlace) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Display.Outer(Form), (TRect{192, 114, 870, 640}));
  const std::vector<long> frame = Display.Longs(Form, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_GT(frame[2], 0) << "openbox gives a title bar";
  const TRect client = Display.Geometry(Form);
  EXPECT_EQ(client.Width + frame[0] + frame[1], 870);
  EXPECT_EQ(client.Height + frame[2] + frame[3], 640);
  EXPECT_EQ(Display.Name(Form), "Form1");
  EXPECT_EQ(Display.Bytes(Form, "_NET_WM_NAME"), "Form1");
  const std::vector<long> icon = Display.Longs(Form, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32);
  EXPECT_EQ(icon[1], 32);
  EXPECT_EQ(icon.size(), 2u + 32 * 32);

  // The line starts at the client's corner, not the frame's.
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line()), "");
  Display.CloseThroughWindowManager(Form);
  EXPECT_EQ(Program->Wait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(UnderOpenbox, TheMessageBoxTakesTheKeysAndTheFormGetsThemBack) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_FAILING_FORM));
  Display.Click(Button);
  const xdriver::TWindow box = Display.WaitForWindow("Failingform");
  ASSERT_NE(box, 0u);
  Display.Key(XK_Return);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(box); })) << "the box stays";
  Display.Key(XK_space);
  ASSERT_NO_FATAL_FAILURE(Sync());
  TPixels both = PlottedPixels(0, 0, 170, 130);
  both.insert(Line().begin(), Line().end());
  // openbox takes the box's frame away in its own time.
  std::string differences;
  xdriver::WaitUntil([&] { return (differences = Differences(Picture(), both)).empty(); });
  EXPECT_EQ(differences, "") << "Space after the box did not press the button";
  Display.CloseThroughWindowManager(Form);
  EXPECT_EQ(Program->Wait(), 0);
}

}  // namespace
}  // namespace x11test
