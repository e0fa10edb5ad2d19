// SPDX-License-Identifier: MIT
// Under GNOME's compositor, mutter, nested on Xvfb: it offers no xdg-decoration, so the program
// draws its own frame. The frame with its title, the layout's size with it, the line at the
// client area's origin, moving by the title, maximising, the error box's own frame, closing
// through the frame, and all of it twice as large at scale 2.
#include <X11/keysym.h>

#include <algorithm>

#include "tests/support/Needs.h"
#include "tests/wayland/WaylandTest.h"
#include "tests/wayland/driver/Mutter.h"

namespace wltest {
namespace {

using wldriver::TMutter;

constexpr std::uint32_t kActiveTitle = Rgb(0, 0, 128), kInactiveTitle = Rgb(128, 128, 128);

class OnMutter : public ::testing::TestWithParam<int> {
 protected:
  int S() const { return GetParam(); }
  void SetUp() override {
    if (std::optional<std::string> why = TMutter::Missing()) MIDLINE_SKIP_FOR_WANT_OF(*why);
    Mutter = std::make_unique<TMutter>(1280 * S(), 1024 * S(), S());
  }
  void Start(const std::string& Path) {
    Mutter->MoveTo(Width() - 1, Height() - 1);
    Program = Mutter->Run({Path});
    ASSERT_TRUE(xdriver::WaitUntil([&] { return FindForm(); })) << Program->Stderr();
  }
  int Width() const { return 1280 * S(); }
  int Height() const { return 1024 * S(); }
  // The rectangle of Color's pixels on the screen, or an empty one.
  static TRect Extent(const TImage& P, std::uint32_t Color) {
    int left = P.Width, top = P.Height, right = -1, bottom = -1;
    for (int y = 0; y < P.Height; ++y)
      for (int x = 0; x < P.Width; ++x)
        if (P.At(x, y) == Color)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
          bottom = std::max(bottom, y);
    return right < 0 ? TRect{} : TRect{left, top, right - left + 1, bottom - top + 1};
  }
  // The form's title bar (active, alone on the screen) and its client area below it, measured
  // along the button face; true once found.
  bool FindForm() {
    const TImage p = Mutter->Screen();
    const TRect bar = Extent(p, kActiveTitle);
    if (bar.Width < 100) return false;
    Bar = bar;
    Client = {bar.Left, bar.Top + bar.Height, bar.Width, 0};
    while (Client.Top + Client.Height < p.Height &&
           p.At(Client.Left + Client.Width / 2, Client.Top + Client.Height) == kBtnFace)
      ++Client.Height;
    return Client.Height > 0;
  }
  TImage ClientPicture() {
    const TImage p = Mutter->Screen();
    TImage c;
    c.Width = std::min(Client.Width, p.Width - Client.Left);
    c.Height = std::min(Client.Height, p.Height - Client.Top);
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x) c.Pixels.push_back(p.At(Client.Left + x, Client.Top + y));
    return c;
  }
  // The button in the client area: its white corner near the layout's place at the scale.
  TRect Button() { return RaisedButton(ClientPicture(), S()); }
  void ClickButton() {
    const TRect b = Button();
    Mutter->Click(Client.Left + b.Left + b.Width / 2, Client.Top + b.Top + b.Height / 2);
    Park();
  }
  // mutter draws its cursor into the picture: off the window, in the screen's corner.
  void Park() { Mutter->MoveTo(Width() - 1, Height() - 1); }
  std::string WaitForClient(const TPixels& Black) {
    std::string d;
    xdriver::WaitUntil([&] {
      FindForm();  // where the window is now, if it moved
      const TRect b = Button();
      return !b.Width ? false : (d = Differences(ClientPicture(), Black, {b, Cursor})).empty();
    });
    return d;
  }
  // A point of the title bar, from its right end: the close button's middle at 13 pixels
  // (a 20-pixel button 3 from the end), the maximise button's at 35.
  int FromRight(int Pixels) const { return Bar.Left + Bar.Width - Pixels * S(); }
  int TitleMiddle() const { return Bar.Top + Bar.Height / 2; }

  std::unique_ptr<TMutter> Mutter;
  std::unique_ptr<TProcess> Program;
  TRect Bar, Client;
  TRect Cursor;  // where the parked cursor lies in the client area, if it does
};

TEST_P(OnMutter, TheProgramsOwnFrameThePressMovingMaximisingAndClosing) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM));
  EXPECT_FALSE(MapsLibdecor(Program->Pid()));
  // Title bar and client area: 870 x 640 together, in device pixels at the scale.
  EXPECT_EQ(Bar.Width, 870 * S());
  EXPECT_EQ(Bar.Height, 24 * S());
  EXPECT_EQ(Bar.Height + Client.Height, 640 * S());
  // "Form1" in light text at the bar's left end.
  const TImage p = Mutter->Screen();
  int light = 0;
  for (int y = Bar.Top; y < Bar.Top + Bar.Height; ++y)
    for (int x = Bar.Left; x < Bar.Left + 60 * S(); ++x)
      light += (p.At(x, y) & 0x808080) == 0x808080;
  EXPECT_GT(light, 30 * S() * S()) << "no caption in the title bar";
  // The button twice as large at scale 2, and the line the same 341 device pixels.
  const TRect b = Button();
  EXPECT_NEAR(b.Height, kButton.Height * S(), 2 * S());
  EXPECT_EQ(WaitForClient({}), "");
  ClickButton();
  EXPECT_EQ(WaitForClient(Line()), "");

  // Dragging the title moves the window, line and all. The compositor takes the pointer only
  // once the program has asked it to, and moves the window only by motion after that: the
  // pointer goes on moving (by a pixel to and fro once at its end) until the window follows.
  const TRect before = Client;
  const int x = Bar.Left + 300 * S(), y = TitleMiddle();
  Mutter->MoveTo(x, y);
  Mutter->Press();
  int step = 0;
  const auto drag = [&](int X, int Y, int Dx, int Dy) {
    ++step;
    const int s = std::min(step, 10), wiggle = step > 10 ? step % 2 : 0;
    Mutter->MoveTo(X + Dx * s + wiggle, Y + Dy * s + wiggle);
  };
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    drag(x, y, 6, 4);
    return FindForm() && step >= 10 && Client.Left > before.Left;
  }));
  Mutter->MoveTo(x + 60, y + 40);
  Mutter->Release();
  Park();
  EXPECT_GT(Client.Left, before.Left);
  EXPECT_GT(Client.Top, before.Top);
  EXPECT_EQ(Client.Width, before.Width);
  EXPECT_EQ(WaitForClient(Line()), "");

  // Dragging the bottom right corner, just outside the window, resizes it: a larger client
  // area, a new picture without the line.
  const TRect small = Client;
  const int cx = Client.Left + Client.Width + 2 * S(), cy = Client.Top + Client.Height + 2 * S();
  Mutter->MoveTo(cx, cy);
  Mutter->Press();
  step = 0;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    drag(cx, cy, 4, 3);
    return FindForm() && step >= 10 && Client.Width > small.Width && Client.Height > small.Height;
  })) << Client.Width
      << "x" << Client.Height;
  Mutter->MoveTo(cx + 40, cy + 30);
  Mutter->Release();
  Park();
  // The corner follows the pointer: 40 x 30 device pixels larger.
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return FindForm() && Client.Width == small.Width + 40 && Client.Height == small.Height + 30;
  })) << Client.Width
      << "x" << Client.Height;
  EXPECT_EQ(WaitForClient({}), "");
  const TRect resized = Client;

  // Maximise: the client area fills the screen below the title bar, a new picture without the
  // line; Space draws it again.
  Mutter->Click(FromRight(35), TitleMiddle());
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return FindForm() && Bar.Width == Width(); })) << Bar.Width;
  // The cursor, parked in the screen's corner, is in the client area now: passed over.
  Cursor = {Width() - Client.Left - 32 * S(), Height() - Client.Top - 32 * S(), 32 * S(), 32 * S()};
  EXPECT_EQ(WaitForClient({}), "");
  Mutter->Key(XK_space);
  EXPECT_EQ(WaitForClient(Line()), "");

  // A double click on the title restores it: the size it had before.
  Mutter->Click(Bar.Left + 300 * S(), TitleMiddle());
  Mutter->Click(Bar.Left + 300 * S(), TitleMiddle());
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return FindForm() && Bar.Width == resized.Width; }))
      << Bar.Width;
  EXPECT_EQ(Client.Height, resized.Height);

  // The frame's close button ends the program with 0.
  Mutter->Click(FromRight(13), TitleMiddle());
  EXPECT_EQ(Program->Wait(), 0) << Program->Stderr();
  EXPECT_EQ(Program->Stderr(), "");
}

// The error box has a frame of its own, active over its inactive form, with close only; its
// close button closes it and the form goes on.
TEST_P(OnMutter, TheErrorBoxHasItsOwnFrameAndClosesThroughIt) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_FAILING_FORM));
  const TRect form = Bar;
  ClickButton();
  // Close only: left of the one button, the bar's colour. Waited for whole: the screen may be
  // read while mutter draws it.
  TRect bar;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    const TImage p = Mutter->Screen();
    bar = Extent(p, kActiveTitle);
    return bar.Width > 0 && bar.Width < form.Width && bar.Height == 24 * S() &&
           p.At(form.Left + 2, form.Top + form.Height / 2) == kInactiveTitle &&
           p.At(bar.Left + bar.Width - 25 * S(), bar.Top + bar.Height / 2) == kActiveTitle &&
           p.At(bar.Left + bar.Width - 23 * S(), bar.Top + 3 * S()) == kWhite;
  })) << Program->Stderr()
      << " bar " << bar.Left << "," << bar.Top << " " << bar.Width << "x" << bar.Height;
  Mutter->Click(bar.Left + bar.Width - 13 * S(), bar.Top + bar.Height / 2);
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] { return FindForm() && Bar == form; }))
      << "the box did not close, or its form is not active again";
  EXPECT_TRUE(Program->Running());
  Mutter->Click(FromRight(13), TitleMiddle());
  EXPECT_EQ(Program->Wait(), 0) << Program->Stderr();
}

INSTANTIATE_TEST_SUITE_P(AtScale, OnMutter, ::testing::Values(1, 2));

}  // namespace
}  // namespace wltest
