// SPDX-License-Identifier: MIT
// The density rule: as a table of densities, text heights, rounding and work areas, and through
// the application as a window system reports densities, there and back.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "tests/support/PlottedLine.h"
#include "ui/Density.h"
#include "ui/WindowEvents.h"

void PrintTo(const TRect& R, std::ostream* Out) {
  *Out << R.Left << ", " << R.Top << ", " << R.Width << " x " << R.Height;
}
void PrintTo(const TSize& S, std::ostream* Out) {
  *Out << S.Width << " x " << S.Height;
}

namespace {

// The stored layout's form and button.
const TDensityLayout kLoaded{96, 13, -11, {192, 114, 870, 640}, {{512, 88, 75, 25}}};

struct TRuleCase {
  std::string Name;
  TDensityLayout Loaded;
  TDensityTarget Target;
  TDensityLayout Expected;
};

std::ostream& operator<<(std::ostream& Out, const TRuleCase& C) {
  return Out << C.Name;
}

class Rule : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(Rule, ScalesFromTheLoadedLayout) {
  const TRuleCase& c = GetParam();
  EXPECT_EQ(ScaledFontHeight(c.Loaded, FontDensity(c.Target)), c.Expected.FontHeight);
  const TDensityLayout got = ScaleLayout(c.Loaded, c.Target);
  EXPECT_EQ(got.PixelsPerInch, c.Expected.PixelsPerInch);
  EXPECT_EQ(got.TextHeight, c.Expected.TextHeight);
  EXPECT_EQ(got.FontHeight, c.Expected.FontHeight);
  EXPECT_EQ(got.Form, c.Expected.Form);
  EXPECT_EQ(got.Controls, c.Expected.Controls);
}

const TRect kScreen{0, 0, 2560, 1600};

INSTANTIATE_TEST_SUITE_P(
    Table, Rule,
    ::testing::Values(
        // At the layout's own density the layout is kept as loaded, whatever is measured.
        TRuleCase{"Loaded", kLoaded, {96, 99, true, TRect{0, 0, 100, 100}}, kLoaded},
        // -11 * 120 / 96 = -13.75; 17 / 13 for everything else; 870 * 17 / 13 = 1137.7.
        TRuleCase{"At120",
                  kLoaded,
                  {120, 17, true, kScreen},
                  {120, 17, -14, {192, 114, 1138, 837}, {{670, 115, 98, 33}}}},
        // -16.5 rounds away from zero; 75 * 20 / 13 = 115.4, 25 * 20 / 13 = 38.5 - 0.04.
        TRuleCase{"At144",
                  kLoaded,
                  {144, 20, true, kScreen},
                  {144, 20, -17, {192, 114, 1338, 985}, {{788, 135, 115, 38}}}},
        TRuleCase{"At192",
                  kLoaded,
                  {192, 26, true, kScreen},
                  {192, 26, -22, {192, 114, 1740, 1280}, {{1024, 176, 150, 50}}}},
        // A text height not the density's ratio: the controls and form follow the text.
        TRuleCase{"At192WithATallerFace",
                  kLoaded,
                  {192, 27, true, kScreen},
                  {192, 27, -22, {192, 114, 1807, 1329}, {{1063, 183, 156, 52}}}},
        TRuleCase{"At288",
                  kLoaded,
                  {288, 39, true, kScreen},
                  {288, 39, -33, {0, 0, 2560, 1600}, {{1536, 264, 225, 75}}}},
        // Too large for the screen: as large as it and moved onto it; the button stays inside.
        TRuleCase{"At192OnASmallScreen",
                  kLoaded,
                  {192, 26, true, TRect{0, 0, 1280, 1024}},
                  {192, 26, -22, {0, 0, 1280, 1024}, {{1024, 176, 150, 50}}}},
        // Fits in size but reaches past the far edge: moved back, not shrunk.
        TRuleCase{"At120PastTheEdge",
                  kLoaded,
                  {120, 17, true, TRect{0, 0, 1280, 1024}},
                  {120, 17, -14, {142, 114, 1138, 837}, {{670, 115, 98, 33}}}},
        // A work area beside a panel: held to its own edges.
        TRuleCase{"At192InAWorkArea",
                  kLoaded,
                  {192, 26, true, TRect{100, 50, 1500, 1000}},
                  {192, 26, -22, {100, 50, 1500, 1000}, {{1024, 176, 150, 50}}}},
        // Where the window system scales the form's size itself, only the controls scale.
        TRuleCase{"At192InLogicalPixels",
                  kLoaded,
                  {192, 27, false, TRect{0, 0, 100, 100}},
                  {192, 27, -22, {192, 114, 870, 640}, {{1063, 183, 156, 52}}}},
        // Lower densities shrink; no work area, no hold.
        // The desktop's text scale 1.25: the font made for 120 dpi on a 96 dpi screen, laid out
        // as at 120 (At120), the screen's density kept; in logical pixels the form follows the
        // text heights too, 17 to the 13 of 96 dpi.
        TRuleCase{"TextScaled",
                  kLoaded,
                  {96, 17, true, kScreen, 120},
                  {96, 17, -14, {192, 114, 1138, 837}, {{670, 115, 98, 33}}}},
        TRuleCase{"TextScaledInLogicalPixels",
                  kLoaded,
                  {96, 17, false, std::nullopt, 120, 13},
                  {96, 17, -14, {192, 114, 1138, 837}, {{670, 115, 98, 33}}}},
        // A text scale that makes the font the loaded one keeps the layout as loaded.
        TRuleCase{"TextScaledBackToTheLoaded",
                  kLoaded,
                  {80, 99, true, kScreen, 96},
                  {80, 13, -11, {192, 114, 870, 640}, {{512, 88, 75, 25}}}},
        TRuleCase{"At72",
                  kLoaded,
                  {72, 10, true, std::nullopt},
                  {72, 10, -8, {192, 114, 669, 492}, {{394, 68, 58, 19}}}},
        // A font the window system cannot measure scales and nothing else does.
        TRuleCase{"Unmeasured",
                  kLoaded,
                  {192, 0, true, kScreen},
                  {192, 13, -22, {192, 114, 870, 640}, {{512, 88, 75, 25}}}},
        // Halves round away from zero, negative positions too: -7 * 3 / 2 = -10.5.
        TRuleCase{"Halves",
                  {96, 2, -1, {-7, 5, 5, 7}, {{-7, 5, 1, 3}}},
                  {192, 3, true, std::nullopt},
                  {192, 3, -2, {-7, 5, 8, 11}, {{-11, 8, 2, 5}}}},
        // No overflow at the extremes: held to the range coordinates are kept to.
        TRuleCase{
            "Extremes",
            {1, 1, -32767, {32767, -32768, 32767, 32767}, {{32767, -32768, 32767, 32767}}},
            {2400, 32767, true, std::nullopt},
            {2400, 32767, -32767, {32767, -32768, 32767, 32767}, {{32767, -32768, 32767, 32767}}}}),
    [](const auto& Info) { return Info.param.Name; });

// A form too large for the work area at the screen's density is laid out for the highest density
// at which it fits: its proportions kept, every control inside it, moved into the area. A line's
// height here is 13 at 96 dpi, linearly.
TEST(FitRule, ATooLargeFormKeepsItsProportionsAndEveryControlInside) {
  struct TCase {
    std::string Name;
    int Dpi;
    TRect Area;
    int FittedDpi, TextHeight, FontHeight;
    TRect Form, Button;
  };
  const std::vector<TCase> cases = {
      // 312 dpi on 1920 x 1080: 42 pixels a line would make it 2811 x 2068.
      {"312On1920x1080",
       312,
       {0, 0, 1920, 1080},
       158,
       21,
       -18,
       {192, 46, 1405, 1034},
       {827, 142, 121, 40}},
      // 120 dpi on 1366 x 768: 1071 x 788, too tall by 20.
      {"120On1366x768",
       120,
       {0, 0, 1366, 768},
       114,
       15,
       -13,
       {192, 30, 1004, 738},
       {591, 102, 87, 29}},
      // Beside a panel: within the area's own edges.
      {"192InAWorkArea",
       192,
       {100, 50, 1180, 974},
       129,
       17,
       -15,
       {142, 114, 1138, 837},
       {670, 115, 98, 33}},
      // It fits: as the density gives it.
      {"192On2560x1600",
       192,
       {0, 0, 2560, 1600},
       192,
       26,
       -22,
       {192, 114, 1740, 1280},
       {1024, 176, 150, 50}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int asked = 0;
    const auto measure = [&](int Dpi) {
      ++asked;
      return static_cast<int>(std::lround(13.0 * Dpi / 96));
    };
    TDensityTarget target{c.Dpi, measure(c.Dpi), true, c.Area};
    asked = 0;
    const TDensityLayout got = FitLayout(kLoaded, target, measure);
    EXPECT_LE(asked, 10) << "the density is found by halving, not by trying each";
    EXPECT_EQ(got.PixelsPerInch, c.Dpi) << "the screen's density is still the screen's";
    EXPECT_EQ(got.TextHeight, c.TextHeight);
    EXPECT_EQ(got.FontHeight, c.FontHeight);
    EXPECT_EQ(ScaledFontHeight(kLoaded, c.FittedDpi), c.FontHeight);
    EXPECT_EQ(got.Form, c.Form);
    EXPECT_EQ(got.Controls, (std::vector<TRect>{c.Button}));
    const TRect f = got.Form, b = got.Controls.at(0);
    EXPECT_TRUE(f.Left >= c.Area.Left && f.Top >= c.Area.Top &&
                f.Left + f.Width <= c.Area.Left + c.Area.Width &&
                f.Top + f.Height <= c.Area.Top + c.Area.Height)
        << "the form reaches out of the area";
    EXPECT_TRUE(b.Left + b.Width <= f.Width && b.Top + b.Height <= f.Height)
        << "the button lies outside the client area";
    EXPECT_NEAR(double(f.Width) / f.Height, 870.0 / 640, 0.005) << "the proportions are lost";
  }
  // No lower than the loaded density: too large even there, it is the loaded layout, as it is at
  // the loaded density; a line that cannot be measured below the screen's density fits nowhere.
  TDensityLayout asLoaded = kLoaded;
  asLoaded.PixelsPerInch = 192;
  const TDensityTarget small{192, 26, true, TRect{0, 0, 800, 600}};
  EXPECT_EQ(FitLayout(kLoaded, small, [](int Dpi) { return 13 * Dpi / 96; }), asLoaded);
  const TDensityTarget unmeasured{192, 26, true, TRect{0, 0, 1280, 1024}};
  EXPECT_EQ(FitLayout(kLoaded, unmeasured, [](int) { return 0; }), asLoaded);
  // In logical pixels the window system sizes the form: as ScaleLayout makes it.
  const TDensityTarget logical{312, 42, false, std::nullopt};
  EXPECT_EQ(FitLayout(kLoaded, logical, [](int) { return 42; }), ScaleLayout(kLoaded, logical));
}

class Density : public HeadlessApp {
 protected:
  // The line is plotted once beforehand, on a form of its own.
  void SetUp() override {
    ButtonLine();
    HeadlessApp::SetUp();
  }
};

TEST_F(Density, StartUpScalesTheFormWithItsButton) {
  Stop();
  headless::Reset();
  headless::SetPixelsPerInch(192);
  headless::SetScreenSize(2560, 1600);
  Start();
  const TButton& b = *Form1->Button1;
  EXPECT_EQ(Form1->Font()->Height, -22);
  EXPECT_EQ(Form1->TextHeight, 26);
  EXPECT_EQ((TRect{b.Left, b.Top, b.Width, b.Height}), (TRect{1024, 176, 150, 50}));
  EXPECT_EQ((TRect{Form1->Left, Form1->Top, Form1->Width, Form1->Height}),
            (TRect{192, 114, 1740, 1280}));
  EXPECT_EQ(FormWindow().ClientWidth, 1740);
  headless::Click(*Form1->Button1);
  EXPECT_EQ(BlackPixels(), ButtonLine());
}

TEST_F(Density, AChangeRescalesErasesAndGoingBackGivesTheLoadedLayoutExactly) {
  auto layout = [] {
    std::vector<int> v{Form1->PixelsPerInch, Form1->TextHeight, Form1->Font()->Height, Form1->Left,
                       Form1->Top,           Form1->Width,      Form1->Height};
    for (const TControl* c : Form1->Controls())
      v.insert(v.end(), {c->Left, c->Top, c->Width, c->Height});
    return v;
  };
  const std::vector<int> loaded = layout();
  EXPECT_EQ(loaded, (std::vector<int>{96, 13, -11, 192, 114, 870, 640, 512, 88, 75, 25}));
  headless::SetScreenSize(2560, 1600);
  headless::Click(*Form1->Button1);
  // 120, 144, 192 and back, each from the loaded layout: no rounding piles up.
  for (int dpi : {120, 144, 192, 144, 96, 192, 96}) {
    const int rescalings = FormWindow().Rescalings;
    const int invalidations = headless::WindowOf(*Form1->Button1).Invalidations;
    headless::ChangeDensity(*Form1, dpi);
    SCOPED_TRACE(dpi);
    EXPECT_EQ(FormWindow().Rescalings, rescalings + 1);
    EXPECT_GT(headless::WindowOf(*Form1->Button1).Invalidations, invalidations);
    EXPECT_EQ(FormWindow().ClientWidth, Form1->Width);
    EXPECT_TRUE(BlackPixels().empty()) << "erased as a resize erases";
    headless::Click(*Form1->Button1);
    EXPECT_EQ(BlackPixels(), ButtonLine());
    if (dpi == 96) {
      EXPECT_EQ(layout(), loaded);
    }
  }
  // The same density again changes nothing, and nothing is erased.
  headless::ChangeDensity(*Form1, 96);
  EXPECT_EQ(FormWindow().Rescalings, 7);
  EXPECT_EQ(BlackPixels(), ButtonLine());
  EXPECT_TRUE(headless::ErrorBoxes().empty());
}

TEST_F(Density, BoundsTheWindowSystemGivesAreTakenAndTheNextChangeScalesFromTheLoadedLayout) {
  headless::ChangeDensity(*Form1, 144, TRect{300, 200, 1305, 960});
  EXPECT_EQ((TRect{Form1->Left, Form1->Top, Form1->Width, Form1->Height}),
            (TRect{300, 200, 1305, 960}));
  const TButton& b = *Form1->Button1;
  EXPECT_EQ((TRect{b.Left, b.Top, b.Width, b.Height}), (TRect{788, 135, 115, 38}));
  // Out of range is held to the range coordinates are kept to.
  headless::ChangeDensity(*Form1, 192, TRect{-99999, 99999, 99999, -5});
  EXPECT_EQ((TRect{Form1->Left, Form1->Top, Form1->Width, Form1->Height}),
            (TRect{-32768, 32767, 32767, 0}));
  headless::ChangeDensity(*Form1, 96);
  EXPECT_EQ((TRect{b.Left, b.Top, b.Width, b.Height}), (TRect{512, 88, 75, 25}));
  EXPECT_EQ((TRect{Form1->Left, Form1->Top, Form1->Width, Form1->Height}),
            (TRect{192, 114, 870, 640}));
}

TEST_F(Density, WhereTheWindowSystemScalesTheFormOnlyTheControlsAndFontScale) {
  headless::SetScalesFormSize(true);
  headless::ChangeDensity(*Form1, 192);
  EXPECT_EQ((TRect{Form1->Left, Form1->Top, Form1->Width, Form1->Height}),
            (TRect{192, 114, 870, 640}));
  EXPECT_EQ(Form1->Button1->Left, 1024);
  EXPECT_EQ(Form1->Font()->Height, -22);
}

// What a window system may ask before it tells a change: the form's size there, with nothing
// applied. It is the size the change then applies, from the stored layout wherever the form is
// now, the work area's fit with it (1280 x 1024 fits 144 and 192 dpi at lower densities).
TEST_F(Density, TheSizeAskedAtADensityIsTheOneTheChangeThereAppliesAndAskingChangesNothing) {
  auto state = [this] {
    std::vector<int> v{
        Form1->PixelsPerInch, Form1->TextHeight, Form1->Font()->Height, Form1->Left,
        Form1->Top,           Form1->Width,      Form1->Height,         FormWindow().Rescalings};
    for (const TControl* c : Form1->Controls())
      v.insert(v.end(), {c->Left, c->Top, c->Width, c->Height});
    return v;
  };
  for (const bool scales : {false, true})
    for (const TSize screen : {TSize{2560, 1600}, TSize{1280, 1024}}) {
      headless::SetScalesFormSize(scales);
      headless::SetScreenSize(screen.Width, screen.Height);
      for (const int dpi : {120, 144, 192, 288, 72, 96, 192, 96}) {
        SCOPED_TRACE(testing::Message() << dpi << " dpi, " << screen.Width << " x " << screen.Height
                                        << (scales ? ", logical" : ""));
        const std::vector<int> before = state();
        const std::optional<TSize> asked = events::FormSizeAtDensity(*Form1, dpi);
        EXPECT_EQ(Form1->SizeAtDensity(dpi), asked);
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(asked);
        headless::ChangeDensity(*Form1, dpi);
        EXPECT_EQ(*asked, (TSize{Form1->Width, Form1->Height}));
        if (dpi == 96 || scales) {
          EXPECT_EQ(*asked, (TSize{870, 640}));
        } else if (dpi == 192) {
          // Too large for 1280 x 1024 at 192: laid out for the highest density that fits, in
          // the layout's proportions.
          EXPECT_EQ(*asked, (screen.Width == 1280 ? TSize{1272, 935} : TSize{1740, 1280}));
        }
      }
    }
  for (const int dpi : {0, -96}) EXPECT_EQ(events::FormSizeAtDensity(*Form1, dpi), std::nullopt);
  EXPECT_TRUE(headless::ErrorBoxes().empty());
}

TEST_F(Density, NoDensityIsNoChange) {
  for (int dpi : {0, -96}) headless::ChangeDensity(*Form1, dpi);
  EXPECT_EQ(FormWindow().Rescalings, 0);
  EXPECT_EQ(Form1->PixelsPerInch, 96);
}

}  // namespace
