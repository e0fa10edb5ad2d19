// The program at the fractional scales desktops offer (1.25, 1.5, 1.75) under sway and mutter:
// where the compositor offers wp_fractional_scale_v1 (sway 1.10, mutter 48) the buffer is in
// device pixels and shown pixel for pixel, so the button's bevel is crisp and a press draws
// exactly the line's 341 device pixels. Where it does not (sway 1.7, mutter 43) the program
// draws at the next integer scale and the compositor resamples the picture: nothing here holds
// there, and the tests say so and skip. KWin at 1.5 is KwinTest's.
#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "tests/wayland/WaylandTest.h"
#include "tests/wayland/driver/Mutter.h"

namespace wltest {
namespace {

using wldriver::TMutter;

// The protocol's global.
constexpr const char* kFractional = "wp_fractional_scale_manager_v1";

// "sway version 1.7", "mutter 43.8": the compositor's own word on its version.
std::string Version(const std::string& Binary) {
  TProcess p({Binary, "--version"});
  p.Wait();
  std::string v = p.Stdout();
  v.erase(std::find(v.begin(), v.end(), '\n'), v.end());
  return v;
}

std::string Lacks(const std::string& Binary) {
  return Version(Binary) + " lacks wp_fractional_scale_v1" +
         ": the program draws at the next integer scale and the compositor resamples its "
         "picture to the output, so the line is not its own 341 device pixels there";
}

std::string Named(const ::testing::TestParamInfo<double>& Info) {
  std::ostringstream s;
  s << "At" << static_cast<int>(Info.param * 100);
  return s.str();
}

class FractionalOnSway : public OnSway, public ::testing::WithParamInterface<double> {};

TEST_P(FractionalOnSway, TheBevelIsCrispAndAPressDrawsExactlyTheLine) {
  if (!wldriver::Globals(Sway.SocketPath()).contains(kFractional)) GTEST_SKIP() << Lacks("sway");
  std::ostringstream scale;
  scale << GetParam();
  // 1536 x 864 logical pixels at each scale, whole device pixels (1920 x 1080 at 1.75 would be
  // 617 logical pixels high, less than the form, and a fraction of a pixel besides).
  Sway.Command("output HEADLESS-1 mode --custom " + std::to_string(int(1536 * GetParam())) + "x" +
               std::to_string(int(864 * GetParam())) + " scale " + scale.str());
  Park();
  Program = Sway.Run({MIDLINE_PROGRAM});
  std::optional<TToplevel> form = wldriver::WaitForToplevel(Sway, "Form1");
  ASSERT_TRUE(form) << Program->Stderr();
  Form = *form;
  // At the output's origin, a whole device pixel at every scale.
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] move position 0 0");
  TImage p;
  std::optional<TRect> b;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    if (Form.Content.Left != 0 || Form.Content.Top != 0) return false;
    p = Picture();
    return (b = FindRaisedButton(p)).has_value();
  })) << "no crisp button; "
      << Program->Stderr();
  // 640 logical pixels are whole device pixels at each of these scales.
  EXPECT_EQ(p.Height, static_cast<int>(640 * GetParam()));
  EXPECT_EQ(Differences(p, {}, {*b}), "");
  Seat.Click(static_cast<int>((b->Left + b->Width / 2) / GetParam()),
             static_cast<int>((b->Top + b->Height / 2) / GetParam()));
  Park();
  EXPECT_EQ(WaitForPicture(Line(), {*b}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(, FractionalOnSway, ::testing::Values(1.25, 1.5, 1.75), Named);

// mutter places a new window in the middle of the screen, which at these scales is a fraction of
// a device pixel: the form is maximised by its own frame's button first, to the screen's origin.
class FractionalOnMutter : public ::testing::TestWithParam<double> {
 protected:
  static constexpr std::uint32_t kActiveTitle = Rgb(0, 0, 128);
  void SetUp() override {
    if (std::optional<std::string> why = TMutter::Missing()) GTEST_SKIP() << *why;
    // 1280 x 1024 logical pixels, whole device pixels at each scale.
    Width = static_cast<int>(1280 * GetParam()), Height = static_cast<int>(1024 * GetParam());
    Mutter = std::make_unique<TMutter>(Width, Height, GetParam());
    if (!wldriver::Globals(Mutter->SocketPath()).contains(kFractional))
      GTEST_SKIP() << Lacks("/usr/bin/mutter");
  }
  // The active title bar on the screen, or an empty rectangle.
  static TRect Bar(const TImage& P) {
    int left = P.Width, top = P.Height, right = -1, bottom = -1;
    for (int y = 0; y < P.Height; ++y)
      for (int x = 0; x < P.Width; ++x)
        if (P.At(x, y) == kActiveTitle)
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
          bottom = std::max(bottom, y);
    return right < 0 ? TRect{} : TRect{left, top, right - left + 1, bottom - top + 1};
  }
  int Width = 0, Height = 0;
  std::unique_ptr<TMutter> Mutter;
  std::unique_ptr<TProcess> Program;
};

TEST_P(FractionalOnMutter, TheBevelIsCrispAndAPressDrawsExactlyTheLine) {
  Mutter->MoveTo(Width - 1, Height - 1);
  Program = Mutter->Run({MIDLINE_PROGRAM});
  TRect bar;
  ASSERT_TRUE(xdriver::WaitUntil([&] { return (bar = Bar(Mutter->Screen())).Width > 100; }))
      << Program->Stderr();
  // The maximise button's middle 35 logical pixels from the title bar's right end.
  Mutter->Click(bar.Left + bar.Width - static_cast<int>(35 * GetParam()), bar.Top + bar.Height / 2);
  Mutter->MoveTo(Width - 1, Height - 1);
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    bar = Bar(Mutter->Screen());
    return bar.Left == 0 && bar.Top == 0 && bar.Width == Width;
  })) << "not maximised: "
      << bar.Left << "," << bar.Top << " " << bar.Width << "\n"
      << Program->Stderr();
  // The client area below the title bar, to the screen's edges; the cursor, which mutter draws
  // into the picture, in the corner of it.
  auto client = [&] {
    const TImage screen = Mutter->Screen();
    TImage c;
    c.Width = Width, c.Height = Height - bar.Height;
    for (int y = bar.Height; y < Height; ++y)
      for (int x = 0; x < Width; ++x) c.Pixels.push_back(screen.At(x, y));
    return c;
  };
  const TRect cursor{Width - 64, Height - bar.Height - 64, 64, 64};
  std::optional<TRect> b;
  ASSERT_TRUE(xdriver::WaitUntil([&] { return (b = FindRaisedButton(client())).has_value(); }))
      << "no crisp button; " << Program->Stderr();
  EXPECT_EQ(Differences(client(), {}, {*b, cursor}), "");
  Mutter->Click(b->Left + b->Width / 2, bar.Height + b->Top + b->Height / 2);
  Mutter->MoveTo(Width - 1, Height - 1);
  std::string last;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return (last = Differences(client(), Line(), {*b, cursor})).empty();
  })) << last;
  EXPECT_TRUE(Program->Running());
  EXPECT_EQ(Program->Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(, FractionalOnMutter, ::testing::Values(1.25, 1.5, 1.75), Named);

}  // namespace
}  // namespace wltest
