// SPDX-License-Identifier: MIT
// Under weston, which draws no frame for its clients: the program's own frame around the client
// area, a press, moving by the title, maximising, the error box's frame, and closing through the
// frame's close button.
#include <linux/input-event-codes.h>

#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

constexpr std::uint32_t kActiveTitle = Rgb(0, 0, 128), kInactiveTitle = Rgb(128, 128, 128);
constexpr int kTitle = 24;

class OnWeston : public ::testing::Test {
 protected:
  void Start(const std::string& Path, const TProcess::TEnvironment& Env = {}) {
    const TRect output = Weston.Host().Output().Rect;
    Seat.MoveTo(output.Width - 1, output.Height - 1);
    Program = Weston.Run({Path}, Env);
    const std::optional<TToplevel> host = wldriver::WaitForToplevel(Weston.Host(), "");
    ASSERT_TRUE(host);
    Screen = host->Content;
    ASSERT_TRUE(xdriver::WaitUntil([&] { return FindClient(); })) << Program->Stderr();
  }
  // Looks for the client area on weston's screen; true once found.
  bool FindClient() {
    const std::optional<TRect> c = FindClientArea(Shot());
    if (c) Client = *c;
    return c.has_value();
  }
  TImage Shot() { return Weston.Screenshot(Screen); }
  // A point of weston's screen, from the client area's origin, for the seat.
  int X(int X) { return Screen.Left + Client.Left + X; }
  int Y(int Y) { return Screen.Top + Client.Top + Y; }
  // Weston draws its cursor into its picture: parked in a corner of weston's screen.
  void Park() { Seat.MoveTo(Screen.Left + Screen.Width - 40, Screen.Top + Screen.Height - 40); }
  std::string ClientDifferences(const TPixels& Black) {
    return Differences(Weston.Screenshot({Screen.Left + Client.Left, Screen.Top + Client.Top,
                                          Client.Width, Client.Height}),
                       Black, {kButton, Cursor()});
  }
  // Where Park leaves the cursor, if in the client area: at the bottom right of a maximised one.
  TRect Cursor() const { return {Client.Width - 80, Client.Height - 80, 80, 80}; }
  // The rectangle of Color's pixels on weston's screen, or an empty one.
  TRect Extent(std::uint32_t Color) {
    const TImage p = Shot();
    int left = p.Width, top = p.Height, right = -1, bottom = -1;
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x)
        if (p.At(x, y) == Color)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
          bottom = std::max(bottom, y);
    return right < 0 ? TRect{} : TRect{left, top, right - left + 1, bottom - top + 1};
  }

  TCompositor Weston{TCompositor::Weston};
  wldriver::TSeat Seat{Weston.Host()};
  std::unique_ptr<TProcess> Program;
  TRect Screen, Client;
};

TEST_F(OnWeston, TheProgramsOwnFrameAPressMovingMaximisingAndItsCloseButton) {
  // The protocol's log tells when the program has asked weston to move the window.
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {{"WAYLAND_DEBUG", "1"}}));
  EXPECT_FALSE(MapsLibdecor(Program->Pid()));
  // The title bar, active (once weston has activated the window), right above the client area:
  // with it the layout's 870 x 640.
  TImage p;
  int title = 0;
  xdriver::WaitUntil([&] {
    p = Shot();
    for (title = 0;
         title < Client.Top && p.At(Client.Left + 2, Client.Top - 1 - title) == kActiveTitle;)
      ++title;
    return title == kTitle;
  });
  EXPECT_EQ(Client.Width, 870);
  EXPECT_EQ(title, kTitle);
  EXPECT_EQ(title + Client.Height, 640)
      << "title bar " << title << ", client area " << Client.Height;
  EXPECT_EQ(Extent(kActiveTitle).Width, 870);
  // The caption "Form1" in white at its left end.
  int white = 0;
  for (int y = Client.Top - kTitle; y < Client.Top; ++y)
    for (int x = Client.Left; x < Client.Left + 60; ++x)
      white += (p.At(x, y) & 0x808080) == 0x808080;
  EXPECT_GT(white, 30) << "no caption in the title bar";

  // A press draws the line, exactly, at the client area's origin.
  Seat.Click(X(kButton.Left + kButton.Width / 2), Y(kButton.Top + kButton.Height / 2));
  Park();
  std::string differences;
  EXPECT_TRUE(xdriver::WaitUntil([&] { return (differences = ClientDifferences(Line())).empty(); }))
      << differences;

  // Dragging the title moves the window, line and all.
  const TRect before = Client;
  Seat.MoveTo(X(300), Y(-kTitle / 2));
  Seat.Press();
  // Weston moves the window only from when the program's request comes: a loaded machine may
  // take its time.
  ASSERT_TRUE(
      xdriver::WaitUntil([&] { return Program->Stderr().find(".move(") != std::string::npos; }));
  for (int step = 1; step <= 10; ++step) Seat.MoveTo(X(300) + 6 * step, Y(-kTitle / 2) + 4 * step);
  Seat.Release();
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return FindClient() && Client.Left == before.Left + 60 && Client.Top == before.Top + 40;
  })) << Client.Left
      << "," << Client.Top << " from " << before.Left << "," << before.Top;
  EXPECT_EQ(ClientDifferences(Line()), "");

  // Maximise: the client area fills the screen below the title bar, a new picture without the
  // line; Space draws it again (weston gives the keyboard to the frame that was clicked).
  Seat.Click(X(870 - 3 - 20 - 2 - 10), Y(-kTitle / 2));
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return FindClient() && Client.Width > 870; }))
      << Client.Width;
  EXPECT_EQ(Shot().At(Client.Left + 2, Client.Top - kTitle / 2), kActiveTitle);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return (differences = ClientDifferences({})).empty(); }))
      << differences;
  Seat.Key(KEY_SPACE);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return (differences = ClientDifferences(Line())).empty(); }))
      << differences;

  // The close button at the right end of the title bar ends the program with 0, once the title
  // bar is on the screen across the new width (a loaded machine may show the client area first;
  // a click where the old, narrower frame ended would miss it). Left of the three buttons it is
  // the title's own colour.
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return Shot().At(Client.Left + Client.Width - 3 - 3 * 22 - 10, Client.Top - kTitle / 2) ==
           kActiveTitle;
  }));
  Seat.Click(X(Client.Width - 3 - 10), Y(-kTitle / 2));
  EXPECT_EQ(Program->Wait(), 0);
  EXPECT_EQ(Program->Stderr().find("midline:"), std::string::npos) << Program->Stderr();
}

// The error box has a frame of its own, active over its inactive form, with close only; its
// close button closes it and the form goes on.
TEST_F(OnWeston, TheErrorBoxHasItsOwnFrameAndClosesThroughIt) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_FAILING_FORM));
  Seat.Click(X(kButton.Left + kButton.Width / 2), Y(kButton.Top + kButton.Height / 2));
  Park();
  TRect bar;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    bar = Extent(kActiveTitle);
    return bar.Width > 0 && bar.Width < 870 &&
           Shot().At(Client.Left + 2, Client.Top - kTitle / 2) == kInactiveTitle;
  })) << Program->Stderr();
  EXPECT_EQ(bar.Height, kTitle);
  // Close only: the bar's right end is one button, the rest of it the title's colour.
  const TImage p = Shot();
  EXPECT_EQ(p.At(bar.Left + bar.Width - 3 - 20 - 2, bar.Top + kTitle / 2), kActiveTitle);
  EXPECT_EQ(p.At(bar.Left + bar.Width - 3 - 20, bar.Top + 3), kWhite);
  Seat.Click(Screen.Left + bar.Left + bar.Width - 3 - 10, Screen.Top + bar.Top + kTitle / 2);
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return Shot().At(Client.Left + 2, Client.Top - kTitle / 2) == kActiveTitle &&
           Extent(kActiveTitle).Width == 870;
  })) << "the box did not close, or its form is not active again";
  EXPECT_TRUE(Program->Running());
  Seat.Click(X(870 - 3 - 10), Y(-kTitle / 2));
  EXPECT_EQ(Program->Wait(), 0) << Program->Stderr();
}

}  // namespace
}  // namespace wltest
