// SPDX-License-Identifier: MIT
// The default exception display under Xvfb: the message box of a failing click handler, and of a
// failure during start-up, shown by a test-only program built from the same layer.
#include <X11/keysym.h>

#include <functional>

#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

using xdriver::TWindow;

constexpr const char* kTitle = "Failingform";  // FailingForm's default title
constexpr const char* kMessage = "The first press fails on purpose, half-way through the line";

TEST_F(OnXvfb, AFailingPressShowsTheBoxAndTheFormGoesOnAfterIt) {
  struct TCase {
    const char* Name;
    std::function<void(OnXvfb&, TWindow Box)> Dismiss;
  };
  // No key case gives the box the focus: the program takes it, as nobody else would here.
  const std::vector<TCase> cases = {
      {"Return", [](OnXvfb& t, TWindow) { t.Display.Key(XK_Return); }},
      {"Space", [](OnXvfb& t, TWindow) { t.Display.Key(XK_space); }},
      {"Escape", [](OnXvfb& t, TWindow) { t.Display.Key(XK_Escape); }},
      {"OK", [](OnXvfb& t, TWindow Box) { t.Display.Click(t.Display.FindChild(Box, "OK")); }},
      {"Closed", [](OnXvfb& t, TWindow Box) { t.Display.Close(Box); }},
  };
  const TPixels half = PlottedPixels(0, 0, 170, 130);
  TPixels both = half;
  both.insert(Line().begin(), Line().end());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_FAILING_FORM));
    Display.Click(Button);
    const TWindow box = Display.WaitForWindow(kTitle);
    ASSERT_NE(box, 0u) << "no message box captioned " << kTitle;
    EXPECT_EQ(Display.Longs(box, "WM_TRANSIENT_FOR"), std::vector<long>{long(Form)});
    EXPECT_EQ(Display.Longs(box, "_NET_WM_WINDOW_TYPE"),
              std::vector<long>{long(Display.Intern("_NET_WM_WINDOW_TYPE_DIALOG"))});
    const TWindow label = Display.FindChild(box, kMessage);
    ASSERT_NE(label, 0u) << "the box does not hold the message";
    EXPECT_TRUE(xdriver::WaitUntil([&] {
      const TImage text = Display.Grab(label);
      return std::count(text.Pixels.begin(), text.Pixels.end(), kBlack) > 50;
    })) << "the message is not drawn";
    ASSERT_NE(Display.FindChild(box, "OK"), 0u);
    // The box lies over the form: what is under it cannot be seen.
    const auto [formLeft, formTop] = Display.RootPosition(Form);
    const TRect boxOnRoot = Display.Outer(box);
    const TRect onForm{boxOnRoot.Left - formLeft, boxOnRoot.Top - formTop, boxOnRoot.Width,
                       boxOnRoot.Height};
    EXPECT_EQ(Differences(Picture(), half, {kButton, onForm}), "")
        << "the pixels written before the failure stay";

    // While the box is up the form takes no input.
    Display.Click(Button);
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Differences(Picture(), half, {kButton, onForm}), "");
    EXPECT_TRUE(Display.Viewable(box));

    c.Dismiss(*this, box);
    EXPECT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(box); })) << "the box stays";
    Display.Click(Button);
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Differences(Picture(), both), "") << "the next press draws the line";
    EXPECT_EQ(Display.FindWindow(kTitle), 0u) << "a second box";
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

TEST(StartUpWithADisplay, AFailureShowsTheBoxWritesOneLineAndEndsWithOne) {
  xdriver::TServer server;
  xdriver::TDisplay display(server.Name());
  xdriver::TProcess program({MIDLINE_FAILING_FORM, "startup"}, {{"DISPLAY", server.Name()}});
  const TWindow box = display.WaitForWindow(kTitle);
  ASSERT_NE(box, 0u) << program.Stderr();
  const std::string message = "A form of class TForm has no stored layout";
  EXPECT_NE(display.FindChild(box, message), 0u);
  EXPECT_TRUE(display.Longs(box, "WM_TRANSIENT_FOR").empty()) << "no form to own it";
  EXPECT_EQ(display.FindWindow("Form1"), 0u);
  EXPECT_EQ(program.Wait(std::chrono::milliseconds{0}), std::nullopt) << "gone before the box";
  display.Key(XK_Return);
  EXPECT_EQ(program.Wait(), 1);
  EXPECT_EQ(program.Stderr(), std::string(kTitle) + ": " + message + "\n");
}

}  // namespace
}  // namespace x11test
