// The program under KWin at a fractional scale (1.5): its buffers in device pixels through
// fractional-scale-v1 and a viewport, read back at the screen's resolution, and the pointer's
// logical positions falling on the device pixels the click rule takes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/wayland/WaylandTest.h"
#include "tests/wayland/driver/Kwin.h"
#include "ui/Font.h"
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

// The raised push button in P: its white top-left corner on the button face, the white running
// along the top and the left but for the last pixel of each.
std::optional<TRect> FindButton(const TImage& P) {
  for (int y = 1; y < P.Height; ++y)
    for (int x = 1; x < P.Width; ++x)
      if (P.At(x, y) == kWhite && P.At(x - 1, y) == kBtnFace && P.At(x, y - 1) == kBtnFace) {
        int w = 0, h = 0;
        while (x + w < P.Width && P.At(x + w, y) == kWhite) ++w;
        while (y + h < P.Height && P.At(x, y + h) == kWhite) ++h;
        if (w > 10 && h > 10) return TRect{x, y, w + 1, h + 1};
      }
  return std::nullopt;
}

class OnKwin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = TKwin::Missing()) GTEST_SKIP() << *why;
    Kwin = std::make_unique<TKwin>(1200, 900, kScale);
  }

  // The active window's picture and its raised button, if it shows one.
  std::optional<std::pair<TImage, TRect>> ActiveWithButton() {
    std::optional<TImage> p = Kwin->ActiveWindow();
    const std::optional<TRect> b = p ? FindButton(*p) : std::nullopt;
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
    const std::optional<TRect> b = FindButton(screen);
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

}  // namespace
}  // namespace wltest
