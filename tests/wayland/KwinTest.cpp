// SPDX-License-Identifier: MIT
// The program under KWin at a fractional scale (1.5): its buffers in device pixels through
// fractional-scale-v1 and a viewport, read back at the screen's resolution, and the pointer's
// and the touch screen's logical positions falling on the device pixels the click rule takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "tests/support/Needs.h"
#include "tests/wayland/WaylandTest.h"
#include "tests/wayland/driver/Kwin.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/wayland/Text.h"

namespace wltest {
namespace {

using wldriver::TKwin;

constexpr double kScale = 1.5;

// The button as the core lays it out at 1.5 (144 dpi), in device pixels: the form's font scaled
// by the ratio of the densities, the button by the ratio of that font's measured text height to
// the layout's 13, each rounded half away from zero; measured with the program's own text code.
TRect ScaledButton() {
  TFont font;
  font.Name = "MS Sans Serif";  // the layout's font
  font.Height = -(11 * 144 + 48) / 96;
  wayland::TText text;
  const int measured = text.Metrics(font).LineHeight();
  auto scale = [&](int Value) { return (Value * measured + 6) / 13; };
  return {scale(kButton.Left), scale(kButton.Top), scale(kButton.Width), scale(kButton.Height)};
}

// A window's device pixel on one axis, for the touch screen: its centre in the screen's logical
// coordinates, the window's device pixel 0 being the screen's device pixel Origin.
std::string At(int Device, int Origin) {
  return std::to_string((Origin + Device + 0.5) / kScale);
}

class OnKwin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = TKwin::Missing()) {
      // Not installed is a missing install step; a machine without a render node has nothing to
      // install.
      if (!std::filesystem::exists("/usr/bin/kwin_wayland")) MIDLINE_SKIP_FOR_WANT_OF(*why);
      GTEST_SKIP() << *why;
    }
    Kwin = std::make_unique<TKwin>(1200, 900, kScale);
  }

  // The active window's picture and its raised button, if it shows one.
  std::optional<std::pair<TImage, TRect>> ActiveWithButton() {
    std::optional<TImage> p = Kwin->ActiveWindow();
    const std::optional<TRect> b = p ? FindRaisedButton(*p) : std::nullopt;
    if (!b) return std::nullopt;
    return std::pair{std::move(*p), *b};
  }
  // Waits for the active window to show a raised button, unless its picture is NotWidth wide.
  bool WaitForWindowWithButton(TImage& Picture, TRect& Button, int NotWidth = -1) {
    return xdriver::WaitUntil([&] {
      std::optional<std::pair<TImage, TRect>> w = ActiveWithButton();
      if (!w || w->first.Width == NotWidth) return false;
      Picture = std::move(w->first), Button = w->second;
      return true;
    });
  }

  // Where the active window's device pixel (0, 0) is on the screen, in device pixels: its button
  // found on the screen too.
  std::pair<int, int> Origin(const TRect& Button) {
    const TImage screen = Kwin->Screen({0, 0, 1200, 900});
    const std::optional<TRect> b = FindRaisedButton(screen);
    if (!b) throw std::runtime_error("the button is not on the screen");
    return {b->Left - Button.Left, b->Top - Button.Top};
  }

  // Presses and releases the left button over the window's device pixel (X, Y): the pointer at
  // that pixel's centre in the screen's logical coordinates.
  void ClickAt(std::pair<int, int> Origin, int X, int Y) {
    Kwin->Pointer({"move", std::to_string((Origin.first + X + 0.5) / kScale),
                   std::to_string((Origin.second + Y + 0.5) / kScale), "press", "release", "move",
                   "1199", "899"});
  }
  // A tap at the window's device pixel (X, Y).
  void Tap(std::pair<int, int> Origin, int X, int Y) {
    Kwin->Pointer({"down", "1", At(X, Origin.first), At(Y, Origin.second), "up", "1"});
  }
  // Waits until the program has taken every touch sent so far: a touch on the button shows it
  // sunken only once all before it were handled; it is then cancelled, which clicks nothing.
  void SyncTouch(std::pair<int, int> Origin, const TRect& B) {
    const int x = B.Left + B.Width / 2, y = B.Top + B.Height / 2;
    Kwin->Pointer({"down", "7", At(x, Origin.first), At(y, Origin.second)});
    auto raised = [&] {
      const std::optional<TImage> p = Kwin->ActiveWindow();
      return p && ShowsRaisedButton(*p, B);
    };
    ASSERT_TRUE(xdriver::WaitUntil([&] { return !raised(); })) << "the touch does not press";
    Kwin->Pointer({"cancel"});
    ASSERT_TRUE(xdriver::WaitUntil(raised)) << "a cancelled touch leaves the button sunken";
  }
  // Waits until the active window shows exactly Black outside the button; "" or what differs.
  std::string WaitForPicture(const TPixels& Black, const TRect& B) {
    std::string last;
    xdriver::WaitUntil([&] {
      const std::optional<TImage> now = Kwin->ActiveWindow();
      last = now ? Differences(*now, Black, {B}) : "no window";
      return last.empty();
    });
    return last;
  }

  std::unique_ptr<TKwin> Kwin;
  std::unique_ptr<TProcess> Program;
};

TEST_F(OnKwin, AtOneAndAHalfTheBufferIsInDevicePixelsAndAPressDrawsExactlyTheLine) {
  Program = Kwin->Run({MIDLINE_PROGRAM});
  TImage p;
  TRect b;
  ASSERT_TRUE(WaitForWindowWithButton(p, b)) << "no window with its button; " << Program->Stderr();
  // 870 x 640 logical pixels are 1305 x 960 device pixels, each one the program's own: a buffer
  // at scale 2 that the compositor scaled down would blend the button's one-pixel bevel.
  EXPECT_EQ(p.Width, 1305);
  EXPECT_EQ(p.Height, 960);
  // The button grew by the density rule, to the very pixel.
  const TRect want = ScaledButton();
  EXPECT_EQ(b, want) << "found " << b.Left << "," << b.Top << " " << b.Width << "x" << b.Height
                     << "; the rule gives " << want.Left << "," << want.Top << " " << want.Width
                     << "x" << want.Height;
  EXPECT_EQ(Differences(p, {}, {b}), "");

  // Presses on the device pixels just outside the button draw nothing; one on its top-left
  // device pixel draws exactly the 341 device pixels from the buffer's top-left pixel.
  const std::pair<int, int> origin = Origin(b);
  for (const auto& [x, y] : {std::pair{b.Left - 1, b.Top + b.Height / 2},
                             {b.Left + b.Width, b.Top + b.Height / 2},
                             {b.Left + b.Width / 2, b.Top - 1},
                             {b.Left + b.Width / 2, b.Top + b.Height}})
    ClickAt(origin, x, y);
  ClickAt(origin, b.Left, b.Top);
  std::string last;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const std::optional<TImage> now = Kwin->ActiveWindow();
    last = now ? Differences(*now, Line(), {b}) : "no window";
    return last.empty();
  })) << last;
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnKwin, TheErrorBoxAtOneAndAHalfIsWholeDevicePixelsToo) {
  Program = Kwin->Run({MIDLINE_FAILING_FORM});
  TImage form;
  TRect b;
  ASSERT_TRUE(WaitForWindowWithButton(form, b)) << Program->Stderr();
  ClickAt(Origin(b), b.Left + b.Width / 2, b.Top + b.Height / 2);
  // The box is the active window once it is up. Its buffer is whole device pixels too (a logical
  // size of its own that 1.5 takes to whole pixels, else the compositor resamples it and no
  // bevel pixel is its own colour): its OK button's bevel crisp, as large as the form's button
  // (both 75 x 25 at 96 dpi, the box in the form's font), in the middle of the box.
  TImage box;
  TRect ok;
  ASSERT_TRUE(WaitForWindowWithButton(box, ok, form.Width)) << Program->Stderr();
  EXPECT_EQ(box.Width % 3, 0);
  EXPECT_EQ(box.Height % 3, 0);
  EXPECT_EQ(ok.Width, b.Width);
  EXPECT_EQ(ok.Height, b.Height);
  EXPECT_NEAR(ok.Left, (box.Width - ok.Width) / 2, 1);
  EXPECT_TRUE(ShowsRaisedButton(box, ok));
}

// Each way of touching the button, and of not quite, on a fresh program: the first touch point
// goes through the same click rule as the pointer, at the device pixels its logical position
// falls on.
TEST_F(OnKwin, TouchesPressAsThePointerDoesAndNearMissesNothing) {
  struct TCase {
    const char* Name;
    // The touch screen's actions for the button B of a window whose device pixel (0, 0) is at O.
    std::function<std::vector<std::string>(std::pair<int, int>, const TRect&)> Act;
    bool Draws;
  };
  using O = std::pair<int, int>;
  auto centre = [](const TRect& B) {
    return std::pair{B.Left + B.Width / 2, B.Top + B.Height / 2};
  };
  auto tap = [](O Origin, int X, int Y) {
    return std::vector<std::string>{"down", "1", At(X, Origin.first), At(Y, Origin.second),
                                    "up",   "1"};
  };
  const std::vector<TCase> cases = {
      {"Tap", [&](O o, const TRect& b) { return tap(o, centre(b).first, centre(b).second); }, true},
      {"TapOnTheCornerPixel", [&](O o, const TRect& b) { return tap(o, b.Left, b.Top); }, true},
      {"TapsJustOutside",
       [&](O o, const TRect& b) {
         std::vector<std::string> all;
         for (const auto& [x, y] : {std::pair{b.Left - 1, b.Top},
                                    {b.Left, b.Top - 1},
                                    {b.Left + b.Width, b.Top + b.Height - 1},
                                    {b.Left + b.Width - 1, b.Top + b.Height}}) {
           const std::vector<std::string> one = tap(o, x, y);
           all.insert(all.end(), one.begin(), one.end());
         }
         return all;
       },
       false},
      {"TapElsewhere", [&](O o, const TRect&) { return tap(o, 400, 300); }, false},
      {"DownOnUpOff",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down",   "1", At(x, o.first), At(y, o.second),
                                         "motion", "1", At(x, o.first), At(y + 90, o.second),
                                         "up",     "1"};
       },
       false},
      {"DownOnOffAndBack",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down",   "1", At(x, o.first),       At(y, o.second),
                                         "motion", "1", At(x - 150, o.first), At(y, o.second),
                                         "motion", "1", At(x, o.first),       At(y, o.second),
                                         "up",     "1"};
       },
       true},
      {"DownOffUpOn",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down",   "1", At(400, o.first), At(300, o.second),
                                         "motion", "1", At(x, o.first),   At(y, o.second),
                                         "up",     "1"};
       },
       false},
      {"Cancelled",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down", "1", At(x, o.first), At(y, o.second), "cancel"};
       },
       false},
      {"TwoFingersOnTheButton",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down",
                                         "1",
                                         At(x, o.first),
                                         At(y, o.second),
                                         "down",
                                         "2",
                                         At(x + 9, o.first),
                                         At(y, o.second),
                                         "up",
                                         "2",
                                         "up",
                                         "1"};
       },
       true},
      // The second finger's up is not the first's: lifting it clicks nothing, and the first
      // dragged off and lifted clicks nothing either.
      {"SecondFingerLiftedOnTheButton",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down",
                                         "1",
                                         At(x, o.first),
                                         At(y, o.second),
                                         "down",
                                         "2",
                                         At(x + 9, o.first),
                                         At(y, o.second),
                                         "up",
                                         "2",
                                         "motion",
                                         "1",
                                         At(x, o.first),
                                         At(y + 90, o.second),
                                         "up",
                                         "1"};
       },
       false},
      // A second finger on the button while the first is down elsewhere presses nothing.
      {"SecondFingerOnTheButton",
       [&](O o, const TRect& b) {
         const auto [x, y] = centre(b);
         return std::vector<std::string>{"down",
                                         "1",
                                         At(400, o.first),
                                         At(300, o.second),
                                         "down",
                                         "2",
                                         At(x, o.first),
                                         At(y, o.second),
                                         "up",
                                         "2",
                                         "up",
                                         "1"};
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Program = Kwin->Run({MIDLINE_PROGRAM});
    TImage p;
    TRect b;
    ASSERT_TRUE(WaitForWindowWithButton(p, b)) << Program->Stderr();
    const std::pair<int, int> origin = Origin(b);
    Kwin->Pointer(c.Act(origin, b));
    if (c.Draws) {
      EXPECT_EQ(WaitForPicture(Line(), b), "");
    } else {
      ASSERT_NO_FATAL_FAILURE(SyncTouch(origin, b));
      EXPECT_EQ(WaitForPicture({}, b), "");
    }
    EXPECT_EQ(Program->Stderr(), "");
    Program.reset();
    ASSERT_TRUE(xdriver::WaitUntil([&] { return !ActiveWithButton(); }))
        << "the window stays after its program ended";
  }
}

// A finger slid off the button and back shows it raised and sunken again, as the pointer does.
TEST_F(OnKwin, AFingerSlidOffAndBackShowsTheButtonRaisedThenSunken) {
  Program = Kwin->Run({MIDLINE_PROGRAM});
  TImage p;
  TRect b;
  ASSERT_TRUE(WaitForWindowWithButton(p, b)) << Program->Stderr();
  const std::pair<int, int> o = Origin(b);
  const int x = b.Left + b.Width / 2, y = b.Top + b.Height / 2;
  auto raised = [&] {
    const std::optional<TImage> now = Kwin->ActiveWindow();
    return now && ShowsRaisedButton(*now, b);
  };
  Kwin->Pointer({"down", "1", At(x, o.first), At(y, o.second)});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !raised(); })) << "not sunken under the finger";
  Kwin->Pointer({"motion", "1", At(x, o.first), At(b.Top + b.Height + 60, o.second)});
  EXPECT_TRUE(xdriver::WaitUntil(raised)) << "still sunken with the finger off it";
  Kwin->Pointer({"motion", "1", At(x, o.first), At(y, o.second)});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !raised(); })) << "not sunken again";
  Kwin->Pointer({"up", "1"});
  EXPECT_EQ(WaitForPicture(Line(), b), "");
  EXPECT_TRUE(raised());
}

// The error box's OK takes a tap as the form's button does: the box goes, and the form goes on.
TEST_F(OnKwin, ATapOnTheErrorBoxsOkDismissesIt) {
  Program = Kwin->Run({MIDLINE_FAILING_FORM});
  TImage form;
  TRect b;
  ASSERT_TRUE(WaitForWindowWithButton(form, b)) << Program->Stderr();
  const std::pair<int, int> origin = Origin(b);
  Tap(origin, b.Left + b.Width / 2, b.Top + b.Height / 2);
  TImage box;
  TRect ok;
  ASSERT_TRUE(WaitForWindowWithButton(box, ok, form.Width)) << Program->Stderr();
  // The box's client area is where the form's is: both go to the screen's top-left corner in
  // frames alike.
  Tap(origin, ok.Left + ok.Width / 2, ok.Top + ok.Height / 2);
  TImage after;
  TRect again;
  ASSERT_TRUE(WaitForWindowWithButton(after, again, box.Width)) << "the box stays up";
  EXPECT_EQ(after.Width, form.Width);
  Tap(origin, b.Left + b.Width / 2, b.Top + b.Height / 2);
  EXPECT_EQ(WaitForPicture(Line(), b), "");
  EXPECT_EQ(Program->Stderr(), "") << "the failure is shown in the box, not on stderr";
}

// KWin set to draw no frames answers that the client draws its own: the program's frame, taking
// touch. Its title bar and buttons are found on the screen from the title bar's colour and the
// core's own frame layout at 1.5.
class OnKwinWithoutFrames : public OnKwin {
 protected:
  static constexpr std::uint32_t kActiveTitle = Rgb(0, 0, 128);
  void SetUp() override {
    if (std::optional<std::string> why = TKwin::Missing()) {
      // Not installed is a missing install step; a machine without a render node has nothing to
      // install.
      if (!std::filesystem::exists("/usr/bin/kwin_wayland")) MIDLINE_SKIP_FOR_WANT_OF(*why);
      GTEST_SKIP() << *why;
    }
    Kwin = std::make_unique<TKwin>(1200, 900, kScale, false);
  }
  // The active title bar on the screen, in device pixels, or an empty rectangle.
  TRect Bar() {
    const TImage p = Kwin->Screen({0, 0, 1200, 900});
    int left = p.Width, top = p.Height, right = -1, bottom = -1;
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x)
        if (p.At(x, y) == kActiveTitle)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
          bottom = std::max(bottom, y);
    return right < 0 ? TRect{} : TRect{left, top, right - left + 1, bottom - top + 1};
  }
  void Start(const TProcess::TEnvironment& Env = {}) {
    Program = Kwin->Run({MIDLINE_PROGRAM}, Env);
    ASSERT_TRUE(xdriver::WaitUntil([&] { return Bar().Width > 100; })) << Program->Stderr();
    Title = Bar();
  }
  // A part of the title bar Title on the screen, as the core lays it out.
  TRect OnScreen(TFramePart Part) const {
    TFrame f;
    f.SetPixelsPerInch(144);
    f.SetState({.Active = true});
    f.SetClientSize(Title.Width, 100);
    const ::TRect r = f.ButtonRect(Part), bar = f.TitleBar();
    return {Title.Left + r.Left - bar.Left, Title.Top + r.Top - bar.Top, r.Width, r.Height};
  }
  // The touch point ID's actions at the screen's device pixel (X, Y).
  static std::vector<std::string> Down(const char* Id, int X, int Y) {
    return {"down", Id, At(X, 0), At(Y, 0)};
  }
  static std::vector<std::string> Motion(const char* Id, int X, int Y) {
    return {"motion", Id, At(X, 0), At(Y, 0)};
  }
  // The screen's device pixels in R.
  std::vector<std::uint32_t> Pixels(const TRect& R) {
    const TImage p = Kwin->Screen({0, 0, 1200, 900});
    std::vector<std::uint32_t> out;
    for (int y = R.Top; y < R.Top + R.Height; ++y)
      for (int x = R.Left; x < R.Left + R.Width; ++x) out.push_back(p.At(x, y));
    return out;
  }
  TRect Title;
};

std::vector<std::string> operator+(std::vector<std::string> A, const std::vector<std::string>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TEST_F(OnKwinWithoutFrames, TheFramesButtonsActOnATapAndOnlyOnATap) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const TRect close = OnScreen(TFramePart::Close), max = OnScreen(TFramePart::Maximize);
  const int width = Title.Width;
  auto centre = [](const TRect& R) {
    return std::pair{R.Left + R.Width / 2, R.Top + R.Height / 2};
  };
  const auto [cx, cy] = centre(close);
  const auto [mx, my] = centre(max);
  const std::vector<std::string> up1{"up", "1"}, up2{"up", "2"};
  // None of these closes: off and up, cancelled, a second finger's tap while the first is down
  // on the title, the first's up after the second went down on close.
  Kwin->Pointer(Down("1", cx, cy) + Motion("1", cx - 3 * close.Width, cy) + up1);
  Kwin->Pointer(Down("1", cx, cy) + std::vector<std::string>{"cancel"});
  Kwin->Pointer(Down("1", Title.Left + 40, cy) + Down("2", cx, cy) + up2 + up1);
  Kwin->Pointer(Down("1", mx, my) + Down("2", cx, cy) + Motion("1", Title.Left + 40, cy) + up1 +
                up2);
  // A tap on the maximise button then shows whether the program took all of them: the window
  // fills the screen's width, and a tap on the same button restores it.
  Kwin->Pointer(Down("1", mx, my) + up1);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Bar().Width == 1800; }))
      << "not maximised: " << Bar().Width << "\n"
      << Program->Stderr();
  EXPECT_TRUE(Program->Running());
  Title = Bar();
  const auto [rx, ry] = centre(OnScreen(TFramePart::Maximize));
  Kwin->Pointer(Down("1", rx, ry) + up1);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Bar().Width == width; })) << "not restored";
  Title = Bar();
  // Minimised, no window is active: no title bar in the active colour.
  const auto [nx, ny] = centre(OnScreen(TFramePart::Minimize));
  Kwin->Pointer(Down("1", nx, ny) + up1);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Bar().Width == 0; })) << "not minimised";
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->Stderr(), "");
}

// A finger on close shows it sunken, slid off raised and back sunken again, as the pointer does;
// lifted off it, nothing closes.
TEST_F(OnKwinWithoutFrames, AFingerSlidOffCloseAndBackShowsItRaisedThenSunken) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const TRect close = OnScreen(TFramePart::Close);
  const int x = close.Left + close.Width / 2, y = close.Top + close.Height / 2;
  const std::vector<std::uint32_t> raised = Pixels(close);
  Kwin->Pointer(Down("1", x, y));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Pixels(close) != raised; }))
      << "not sunken under the finger";
  Kwin->Pointer(Motion("1", x, y + 4 * close.Height));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Pixels(close) == raised; })) << "still sunken";
  Kwin->Pointer(Motion("1", x, y));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Pixels(close) != raised; })) << "not sunken again";
  Kwin->Pointer(Motion("1", x - 3 * close.Width, y) + std::vector<std::string>{"up", "1"});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Pixels(close) == raised; })) << "left sunken";
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->Stderr(), "");
}

// The error box's own frame, close only, takes a tap as the form's does: the box goes, the form
// is active again and goes on.
TEST_F(OnKwinWithoutFrames, ATapOnTheErrorBoxsCloseDismissesIt) {
  Program = Kwin->Run({MIDLINE_FAILING_FORM});
  TImage form;
  TRect b;
  ASSERT_TRUE(WaitForWindowWithButton(form, b)) << Program->Stderr();
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Bar().Width > 100; }));
  const int width = Bar().Width;
  const std::pair<int, int> origin = Origin(b);
  Tap(origin, b.Left + b.Width / 2, b.Top + b.Height / 2);
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    const int w = Bar().Width;
    return w > 100 && w < width;
  })) << "no box";
  Title = Bar();
  const TRect close = OnScreen(TFramePart::Close);
  Kwin->Pointer(Down("1", close.Left + close.Width / 2, close.Top + close.Height / 2) +
                std::vector<std::string>{"up", "1"});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Bar().Width == width; })) << "the box stays";
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->Stderr(), "") << "the failure is shown in the box, not on stderr";
}

TEST_F(OnKwinWithoutFrames, ATapOnCloseExits) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const TRect close = OnScreen(TFramePart::Close);
  Kwin->Pointer(Down("1", close.Left + close.Width / 2, close.Top + close.Height / 2) +
                std::vector<std::string>{"up", "1"});
  EXPECT_EQ(Program->Wait(), 0) << Program->Stderr();
}

// A finger dragged on the title moves the window with it; one on the border resizes it.
TEST_F(OnKwinWithoutFrames, ADragOnTheTitleMovesAndOnTheBorderResizes) {
  ASSERT_NO_FATAL_FAILURE(Start({{"WAYLAND_DEBUG", "1"}}));
  // The compositor starts the move or resize once the program asks, with the finger where it is
  // then: the finger moves on once the program's protocol log shows the request.
  auto drag = [&](int X, int Y, int Dx, int Dy, const char* Request) {
    const int before = Kwin->InteractiveMovesAndResizes();
    Kwin->Pointer(Down("1", X, Y));
    ASSERT_TRUE(xdriver::WaitUntil([&] {
      return Program->Stderr().find(Request) != std::string::npos;
    })) << "no "
        << Request << " asked for";
    // Sent is not yet taken over: KWin ignores a request whose touch has already gone up.
    // Nothing tells the client when it has taken it; KWin's own script does.
    ASSERT_TRUE(xdriver::WaitUntil([&] { return Kwin->InteractiveMovesAndResizes() > before; }))
        << "KWin did not take the " << Request << " over";
    Kwin->Pointer(Motion("1", X + Dx / 2, Y + Dy / 2) + Motion("1", X + Dx, Y + Dy) +
                  std::vector<std::string>{"up", "1"});
  };
  // KWin takes over when the request reaches it, which on a loaded machine may be after the
  // finger's first motion: the window follows at least the second half of the way, and never
  // further than the finger went (within a device pixel or two: KWin keeps the window at whole
  // logical pixels).
  auto followed = [](int Moved, int Finger) {
    return Moved >= Finger / 2 - 2 && Moved <= Finger + 2;
  };
  const TRect before = Title;
  ASSERT_NO_FATAL_FAILURE(drag(Title.Left + 60, Title.Top + Title.Height / 2, 150, 90, ".move("));
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const TRect now = Bar();
    return followed(now.Left - before.Left, 150) && followed(now.Top - before.Top, 90);
  })) << "the window is not where the finger took it: "
      << Bar().Left << "," << Bar().Top;
  Title = Bar();
  // The right border, well below the title bar.
  TFrame f;
  f.SetPixelsPerInch(144);
  ASSERT_NO_FATAL_FAILURE(
      drag(Title.Left + Title.Width + f.Border() / 2, Title.Top + 200, 120, 0, ".resize("));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return followed(Bar().Width - Title.Width, 120); }))
      << "not resized by the border: " << Bar().Width << " from " << Title.Width;
  EXPECT_TRUE(Program->Running());
}

}  // namespace
}  // namespace wltest
