// SPDX-License-Identifier: MIT
// The program at the fractional scales desktops offer (1.25, 1.5, 1.75) under sway: where it
// offers wp_fractional_scale_v1 (sway 1.10) the buffer is in device pixels and shown pixel for
// pixel, so the button's bevel is crisp and a press draws exactly the line's 341 device pixels.
// Where it does not (sway 1.7) the program draws at the next integer scale and sway resamples
// the picture: nothing here holds there, and the tests say so and skip. KWin at 1.5 is
// KwinTest's. (mutter nested on an X server shows its screen at the logical size whatever the
// program draws, so it cannot show this.)
#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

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

}  // namespace
}  // namespace wltest
