// SPDX-License-Identifier: MIT
// The push button as the core paints it where the window system has no button of its own: the
// bevel raised or sunken, the caption centred and shifted when down, the dotted focus rectangle.
// On the headless backend a paint's pixels are kept and its text runs recorded.
#include <algorithm>
#include <string>
#include <vector>

#include "HeadlessApp.h"

namespace {

constexpr TRGB kWhite = MakeRGB(255, 255, 255), kLight = MakeRGB(227, 227, 227),
               kShadow = MakeRGB(160, 160, 160), kDark = MakeRGB(105, 105, 105),
               kFace = MakeRGB(240, 240, 240), kBlack = MakeRGB(0, 0, 0);

struct TPixel {
  int X, Y;
  TRGB Color;
};

class Paint : public HeadlessApp {};

TEST_F(Paint, TheButtonRaisedSunkenFocusedOrNot) {
  struct TCase {
    std::string Name;
    bool Down, Focused;
    std::vector<TPixel> Pixels;
    int TextX, Baseline;
  };
  // Button1 is 75 x 25; the headless font advances 6 pixels a character, its line is 13 high
  // with an ascent of 11.
  const std::vector<TCase> cases = {
      {"RaisedFocused",
       false,
       true,
       {{0, 0, kWhite},
        {73, 0, kWhite},
        {74, 0, kDark},
        {0, 24, kDark},
        {74, 24, kDark},
        {1, 1, kLight},
        {73, 23, kShadow},
        {2, 2, kFace},
        {3, 3, kBlack},
        {4, 3, kFace},
        {71, 21, kBlack},
        {3, 21, kBlack}},
       16,
       17},
      {"SunkenFocused",
       true,
       true,
       {{0, 0, kShadow}, {74, 24, kWhite}, {1, 1, kDark}, {73, 23, kLight}, {3, 3, kBlack}},
       17,
       18},
      {"RaisedUnfocused", false, false, {{0, 0, kWhite}, {3, 3, kFace}, {71, 21, kFace}}, 16, 17},
  };
  TButton& b = *Form1->Button1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Form1->ActiveControl = c.Focused ? &b : nullptr;
    headless::Input(b, {c.Down ? TButtonInput::MouseDown : TButtonInput::Cancel});
    Form1->ActiveControl = c.Focused ? &b : nullptr;  // a press takes the focus
    const headless::TPainted p = headless::Paint(b);
    ASSERT_EQ(p.Width, 75);
    ASSERT_EQ(p.Height, 25);
    for (const TPixel& px : c.Pixels)
      EXPECT_EQ(p.At(px.X, px.Y), px.Color) << "at (" << px.X << ", " << px.Y << ")";
    const auto dots = std::count(p.Pixels.begin(), p.Pixels.end(), kBlack);
    EXPECT_EQ(dots, c.Focused ? 86 : 0) << "every other pixel of the 69 x 19 ring";
    ASSERT_EQ(p.Texts.size(), 1u);
    EXPECT_EQ(p.Texts[0], (headless::TPainted::TText{"Button1", c.TextX, c.Baseline, kBlack,
                                                     TRect{2, 2, 71, 21}}));
    headless::Input(b, {TButtonInput::Cancel});
  }
}

// A button shrunk to nothing still paints inside its one pixel, and nothing outside it.
TEST_F(Paint, AButtonOfNoSizeIsOnePixel) {
  TButton& b = *Form1->Button1;
  b.Width = b.Height = 0;
  const headless::TPainted p = headless::Paint(b);
  EXPECT_EQ(p.Width, 1);
  EXPECT_EQ(p.Height, 1);
  EXPECT_EQ(p.At(0, 0), kDark) << "the bottom-right colour owns the corner";
  ASSERT_EQ(p.Texts.size(), 1u);
  EXPECT_EQ(p.Texts[0].Clip, (TRect{2, 2, 0, 0})) << "no room for the caption";
}

}  // namespace

// Where two rectangles overlap, as every painter clips what it draws: edges far apart, at the
// ends of the int range, touching or not meeting at all.
TEST(Geometry, IntersectionIsWhereBothAreAndNeverOverflows) {
  constexpr int kMax = 2147483647;
  struct TCase {
    TRect A, B, Both;
  };
  const TCase cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},   // touching edges share no pixel
      {{0, 0, 10, 10}, {-5, -5, 3, 3}, {}},  // apart
      {{0, 0, 10, 10}, {0, 0, 0, 10}, {}},   // one of no width
      {{kMax - 5, 0, kMax, 4}, {0, 0, kMax, 4}, {kMax - 5, 0, 5, 4}},  // right edge past INT_MAX
      {{-kMax, -kMax, kMax, kMax}, {-10, -10, 20, 20}, {-10, -10, 10, 10}},
      {{-kMax, -kMax, kMax, kMax}, {-kMax, -kMax, 1, 1}, {-kMax, -kMax, 1, 1}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Intersection(c.A, c.B), c.Both);
    EXPECT_EQ(Intersection(c.B, c.A), c.Both);
  }
}
