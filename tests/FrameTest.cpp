// SPDX-License-Identifier: MIT
// The frame the core draws where the compositor draws none: its sizes at each density and state,
// what lies under each point, the pointer rule of its buttons and title, and its picture.
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "ui/Density.h"
#include "ui/DesktopSettings.h"
#include "ui/Frame.h"

namespace {

using P = TFramePart;
using R = TFrameRequest;

constexpr TRGB kWhite = MakeRGB(255, 255, 255), kDark = MakeRGB(105, 105, 105),
               kShadow = MakeRGB(160, 160, 160), kNavy = MakeRGB(0, 0, 128),
               kGray = MakeRGB(128, 128, 128), kBlack = MakeRGB(0, 0, 0);

// The program's form at scale 1: with the frame, the layout's 870 x 640.
TFrame FormFrame(int PixelsPerInch = 96, TFrame::TState State = {true}) {
  TFrame f;
  f.SetPixelsPerInch(PixelsPerInch);
  f.SetState(State);
  // 616 is the layout's 640 less the 24 of the title bar. Multiplying before dividing keeps the
  // fraction of the scale: 870 * 144 / 96 is 1305, while 144 / 96 alone would be cut to 1.
  f.SetClientSize(870 * PixelsPerInch / 96, 616 * PixelsPerInch / 96);
  return f;
}

// The painting test runs with the application started; the size, hit and pointer tests use a
// TFrame alone.
class Frame : public HeadlessApp {};

TEST(FrameSizes, ScaleWithTheDensityAndDropTheBorderWhereNoOneResizes) {
  struct TCase {
    std::string Name;
    TFrame::TKind Kind;
    int PixelsPerInch;
    TFrame::TState State;
    int Title, Border;
  };
  // The values of the state are, in order: active, maximised, tiled, fullscreen. Title and border
  // grow with the density, so at 144 they are 24 * 1.5 = 36 and 6 * 1.5 = 9. Only fullscreen drops
  // the title as well as the border.
  const std::vector<TCase> cases = {
      {"Form", TFrame::Form, 96, {}, 24, 6},
      {"FormAtScale2", TFrame::Form, 192, {}, 48, 12},
      {"FormAt1.5", TFrame::Form, 144, {}, 36, 9},
      {"Maximized", TFrame::Form, 96, {true, true}, 24, 0},
      {"Tiled", TFrame::Form, 96, {true, false, true}, 24, 0},
      {"Fullscreen", TFrame::Form, 96, {true, false, false, true}, 0, 0},
      {"Box", TFrame::Box, 192, {}, 48, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFrame f(c.Kind);
    f.SetPixelsPerInch(c.PixelsPerInch);
    f.SetState(c.State);
    f.SetClientSize(400, 300);
    EXPECT_EQ(f.TitleHeight(), c.Title);
    EXPECT_EQ(f.Border(), c.Border);
    EXPECT_EQ(f.Outer(), (TSize{400 + 2 * c.Border, 300 + c.Title + 2 * c.Border}));
    // Window and Client are measured from the outer corner, not from each other. For "Form" the
    // outer size is 412 x 336, the window starts at 6, 6 and is 324 high, and the client area
    // starts at 6, 30.
    EXPECT_EQ(f.Window(), (TRect{c.Border, c.Border, 400, 300 + c.Title}));
    EXPECT_EQ(f.Client(), (TRect{c.Border, c.Border + c.Title, 400, 300}));
  }
  // The form's window, title bar and client area together, is the layout's size.
  EXPECT_EQ(FormFrame().Window(), (TRect{6, 6, 870, 640}));
  EXPECT_EQ(FormFrame(192).Window(), (TRect{12, 12, 1740, 1280}));
}

// Each setter returns true only when the value differs from the one held, so that a caller can
// skip the work for a repeated report.
TEST(FrameSizes, ReportWhatChanged) {
  TFrame f;
  EXPECT_TRUE(f.SetClientSize(10, 10));
  EXPECT_FALSE(f.SetClientSize(10, 10));
  EXPECT_TRUE(f.SetState({true}));
  EXPECT_FALSE(f.SetState({true}));
  EXPECT_TRUE(f.SetPixelsPerInch(192));
  EXPECT_FALSE(f.SetPixelsPerInch(192));
  // Sizes beyond what a window system takes are kept within it.
  f.SetClientSize(1 << 30, -5);
  // The width is cut to kMaxSize and the negative height raised to 0, both before the frame is
  // added: at 192 the two borders take 24 and the title bar 48.
  EXPECT_EQ(f.Outer(), (TSize{kMaxSize + 24, 48 + 24}));
}

TEST(FrameHitTest, NamesThePartUnderEachPoint) {
  // Form at scale 1: border 6, title bar 6..30 high, client from y 30; buttons 20 x 18 at the
  // right, 3 from the end, 2 apart: close 853..872, maximise 831..850, minimise 809..828.
  const TFrame form = FormFrame();
  struct TCase {
    int X, Y;
    P Part;
  };
  // The outer size is 882 x 652, so 881, 651 is the last point inside and x 882 is already
  // outside. A corner is only as deep as the border but reaches 22 along each edge: x 21 is still
  // TopLeft and x 22 is Top. The client area ends at 6 + 870 - 1 = 875 and 30 + 616 - 1 = 645.
  const std::vector<TCase> cases = {
      {-1, 100, P::None},         {882, 100, P::None},     {0, 0, P::TopLeft},
      {21, 2, P::TopLeft},        {22, 2, P::Top},         {400, 5, P::Top},
      {881, 0, P::TopRight},      {2, 21, P::TopLeft},     {2, 22, P::Left},
      {880, 300, P::Right},       {0, 651, P::BottomLeft}, {400, 646, P::Bottom},
      {881, 651, P::BottomRight}, {6, 6, P::Title},        {400, 29, P::Title},
      {853, 9, P::Close},         {872, 26, P::Close},     {873, 9, P::Title},
      {852, 9, P::Title},         {831, 17, P::Maximize},  {809, 17, P::Minimize},
      {808, 17, P::Title},        {6, 30, P::Client},      {875, 645, P::Client},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    EXPECT_EQ(form.HitTest(c.X, c.Y), c.Part);
  }
  // A box: close only, and nothing to resize by; at scale 2 every place doubles.
  TFrame box(TFrame::Box);
  box.SetPixelsPerInch(192);
  box.SetClientSize(600, 200);
  EXPECT_EQ(box.ButtonRect(P::Close), (TRect{600 - 6 - 40, 6, 40, 36}));
  EXPECT_TRUE(box.ButtonRect(P::Maximize).Empty());
  EXPECT_EQ(box.HitTest(560, 10), P::Close);
  // On a form of this size and scale the maximise button would be here, from x 510 to 549; on a
  // box the place belongs to the title.
  EXPECT_EQ(box.HitTest(520, 10), P::Title);
  EXPECT_EQ(box.HitTest(0, 0), P::Title);
  EXPECT_EQ(box.HitTest(0, 48), P::Client);
  // Maximised, the edge of the screen is the title bar, not a border.
  const TFrame maximized = FormFrame(96, {true, true});
  EXPECT_EQ(maximized.HitTest(0, 0), P::Title);
  // With no border the client area starts at y 24, so its last point is 869, 24 + 616 - 1 = 639.
  EXPECT_EQ(maximized.HitTest(869, 639), P::Client);
}

TEST(FramePointer, ButtonsActOnReleaseInsideTheTitleMovesAndDoublesToMaximize) {
  // One pointer event and what the frame must answer. Move and Release take no time, and Cancel
  // takes no position either, so those fields are just filled with 0 there.
  struct TStep {
    enum { Press, Secondary, Move, Release, Cancel } Kind;
    int X, Y;
    std::uint32_t Time;
    TFrameResult Result;
  };
  // Nothing is asked of the window, but a button's look has changed and the frame has to be
  // painted again.
  const TFrameResult repaint{R::None, P::None, true};
  struct TCase {
    std::string Name;
    TFrame::TKind Kind;
    std::vector<TStep> Steps;
  };
  // Two title presses count as a double up to 400 apart: 1000 and 1400 do, 1000 and 1401 do not. A
  // double uses up both presses, so a third at 1500 starts a new move. The difference is taken in
  // unsigned 32 bits and survives the clock's wrap: 0x40 - 0xFFFFFF00 is 0x140, or 320. A pressed
  // button acts only if released over itself; at 840 the pointer has left close for maximise, and
  // neither acts.
  const std::vector<TCase> cases = {
      {"CloseOnReleaseInside",
       TFrame::Form,
       {{TStep::Press, 860, 15, 0, repaint},
        {TStep::Release, 865, 20, 0, {R::Close, P::None, true}}}},
      {"DraggedOffAndReleasedDoesNothing",
       TFrame::Form,
       {{TStep::Press, 860, 15, 0, repaint},
        {TStep::Move, 840, 15, 0, repaint},
        {TStep::Move, 500, 15, 0, {}},
        {TStep::Release, 840, 15, 0, repaint}}},
      {"DraggedBackInStillActs",
       TFrame::Form,
       {{TStep::Press, 840, 15, 0, repaint},
        {TStep::Move, 400, 300, 0, repaint},
        {TStep::Move, 845, 20, 0, repaint},
        {TStep::Release, 845, 20, 0, {R::ToggleMaximize, P::None, true}}}},
      {"Minimize",
       TFrame::Form,
       {{TStep::Press, 815, 15, 0, repaint},
        {TStep::Release, 815, 15, 0, {R::Minimize, P::None, true}}}},
      {"ACancelledPressDoesNothing",
       TFrame::Form,
       {{TStep::Press, 860, 15, 0, repaint},
        {TStep::Cancel, 0, 0, 0, repaint},
        {TStep::Release, 860, 15, 0, {}}}},
      {"TitleMovesTwiceQuicklyMaximizes",
       TFrame::Form,
       {{TStep::Press, 300, 15, 1000, {R::Move}},
        {TStep::Press, 310, 12, 1400, {R::ToggleMaximize}},
        {TStep::Press, 310, 12, 1500, {R::Move}}}},
      {"ThePressOnTheTitleOutlivesTheCompositorTakingThePointer",
       TFrame::Form,
       {{TStep::Press, 300, 15, 1000, {R::Move}},
        {TStep::Cancel, 0, 0, 0, {}},
        {TStep::Press, 300, 15, 1200, {R::ToggleMaximize}}}},
      {"TitleTooSlowlyMovesAgain",
       TFrame::Form,
       {{TStep::Press, 300, 15, 1000, {R::Move}}, {TStep::Press, 300, 15, 1401, {R::Move}}}},
      {"ClockWrapsBetweenPresses",
       TFrame::Form,
       {{TStep::Press, 300, 15, 0xFFFFFF00u, {R::Move}},
        {TStep::Press, 300, 15, 0x40, {R::ToggleMaximize}}}},
      {"ABoxOnlyMoves",
       TFrame::Box,
       {{TStep::Press, 300, 15, 1000, {R::Move}}, {TStep::Press, 300, 15, 1100, {R::Move}}}},
      {"BorderResizesByItsEdge",
       TFrame::Form,
       {{TStep::Press, 400, 2, 0, {R::Resize, P::Top}},
        {TStep::Press, 881, 651, 0, {R::Resize, P::BottomRight}},
        {TStep::Press, 2, 300, 0, {R::Resize, P::Left}}}},
      {"SecondaryOnTheBarOpensTheMenu",
       TFrame::Form,
       {{TStep::Secondary, 300, 15, 0, {R::WindowMenu}},
        {TStep::Secondary, 860, 15, 0, {R::WindowMenu}},
        {TStep::Secondary, 400, 300, 0, {}},
        {TStep::Secondary, 400, 2, 0, {}}}},
      {"TheClientAreaIsNotTheFrames",
       TFrame::Form,
       {{TStep::Press, 400, 300, 0, {}}, {TStep::Release, 400, 300, 0, {}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFrame f(c.Kind);
    // Active, with a border and at the default density, so the positions in the steps are those of
    // the hit test above.
    f.SetState({true});
    f.SetClientSize(870, 616);
    // The steps of a case share one frame, as each result depends on the button or title press
    // remembered from the steps before it.
    for (const TStep& s : c.Steps) {
      TFrameResult r;
      switch (s.Kind) {
        case TStep::Press:
          r = f.Press(false, s.X, s.Y, s.Time);
          break;
        case TStep::Secondary:
          r = f.Press(true, s.X, s.Y, s.Time);
          break;
        case TStep::Move:
          r = f.Move(s.X, s.Y);
          break;
        case TStep::Release:
          r = f.Release(s.X, s.Y);
          break;
        case TStep::Cancel:
          r = f.Cancel();
          break;
      }
      // Compared as numbers, so that a failure prints values that can be looked up in the enums.
      EXPECT_EQ(static_cast<int>(r.Request), static_cast<int>(s.Result.Request));
      EXPECT_EQ(static_cast<int>(r.Edge), static_cast<int>(s.Result.Edge));
      EXPECT_EQ(r.Repaint, s.Result.Repaint);
    }
  }
}

// The frame's sizes are the density rule's lengths, at every density the frame takes.
TEST(FrameSizes, AreTheDensityRulesLengths) {
  for (int dpi : {24, 72, 100, 120, 144, 150, 250, 768}) {
    SCOPED_TRACE(dpi);
    TFrame f;
    f.SetPixelsPerInch(dpi);
    f.SetClientSize(400, 300);
    EXPECT_EQ(f.TitleHeight(), ScaledLength(24, dpi));
    EXPECT_EQ(f.Border(), ScaledLength(6, dpi));
    EXPECT_EQ(f.ButtonRect(TFramePart::Close).Width, ScaledLength(20, dpi));
  }
  EXPECT_EQ(ScaledLength(25, 150), 39) << "39.06";
  EXPECT_EQ(ScaledLength(-11, 120), -14) << "-13.75";
  EXPECT_EQ(ScaledLength(-11, 144), -17) << "-16.5, away from zero";
}

// The desktop's button layout: each button on its side in its order, those it leaves out gone
// (a box keeps its close button), the title between the sides.
TEST(FrameDesktop, ButtonsGoWhereTheLayoutPutsThem) {
  struct TCase {
    std::string Layout;
    TFrame::TKind Kind;
    TRect Close, Maximize, Minimize;
    int TextX;
    bool Changes = true;  // from the frame's own layout
  };
  const TRect none{};
  const auto at = [](int Left) { return TRect{Left, 9, 20, 18}; };
  // A box has no border: its bar starts at 0.
  const auto boxAt = [](int Left) { return TRect{Left, 3, 20, 18}; };
  const std::vector<TCase> cases = {
      {"", TFrame::Form, at(853), at(831), at(809), 12, false},
      {"close,minimize,maximize:", TFrame::Form, at(9), at(53), at(31), 79},
      {":close", TFrame::Form, at(853), none, none, 12},
      {"minimize:close", TFrame::Form, at(853), none, at(9), 35},
      {"close,minimize:", TFrame::Box, boxAt(3), none, none, 29},
      {":", TFrame::Box, boxAt(847), none, none, 6, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Layout);
    TFrame f(c.Kind);
    f.SetState({true});
    f.SetClientSize(870, 616);
    TDesktopSettings s;
    s.ButtonLayout = c.Layout;
    EXPECT_EQ(f.SetDesktop(s), c.Changes);
    EXPECT_FALSE(f.SetDesktop(s)) << "the same settings change nothing";
    EXPECT_EQ(f.ButtonRect(TFramePart::Close), c.Close);
    EXPECT_EQ(f.ButtonRect(TFramePart::Maximize), c.Maximize);
    EXPECT_EQ(f.ButtonRect(TFramePart::Minimize), c.Minimize);
    EXPECT_EQ(f.HitTest(c.Close.Left + 5, 15), TFramePart::Close);
    if (c.Minimize.Empty()) {
      EXPECT_EQ(f.HitTest(815, 15), TFramePart::Title);
    }
    TFont font;
    const headless::TPainted p = headless::Paint(f, font, "Form1");
    ASSERT_EQ(p.Texts.size(), 1u);
    EXPECT_EQ(p.Texts[0].X, c.TextX);
    const TRect clip = p.Texts[0].Clip;
    for (TFramePart b : {TFramePart::Close, TFramePart::Maximize, TFramePart::Minimize})
      EXPECT_TRUE(Intersection(clip, f.ButtonRect(b)).Empty()) << "the title runs under a button";
  }
}

// The desktop's actions for a double click, the middle and the secondary button on the title
// bar; a box does none but the window menu.
TEST(FrameDesktop, TitleBarClicksDoTheDesktopsActions) {
  struct TCase {
    std::string Double, Middle, Right;
    TFrame::TKind Kind;
    R Doubled, Middled, Righted;
  };
  const std::vector<TCase> cases = {
      {"", "", "", TFrame::Form, R::ToggleMaximize, R::None, R::WindowMenu},
      {"none", "lower", "minimize", TFrame::Form, R::Move, R::Lower, R::Minimize},
      {"minimize", "toggle-maximize", "none", TFrame::Form, R::Minimize, R::ToggleMaximize,
       R::None},
      {"lower", "menu", "lower", TFrame::Form, R::Lower, R::WindowMenu, R::Lower},
      {"menu", "minimize", "menu", TFrame::Box, R::Move, R::None, R::WindowMenu},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Double + " / " + c.Middle + " / " + c.Right);
    TFrame f(c.Kind);
    f.SetState({true});
    f.SetClientSize(870, 616);
    TDesktopSettings s;
    s.DoubleClickTitle = c.Double, s.MiddleClickTitle = c.Middle, s.RightClickTitle = c.Right;
    f.SetDesktop(s);
    EXPECT_EQ(f.Press(TFrameButton::Primary, 300, 15, 1000).Request, R::Move);
    EXPECT_EQ(f.Press(TFrameButton::Primary, 300, 15, 1100).Request, c.Doubled);
    EXPECT_EQ(f.Press(TFrameButton::Middle, 300, 15, 3000).Request, c.Middled);
    EXPECT_EQ(f.Press(TFrameButton::Secondary, 300, 15, 5000).Request, c.Righted);
    // Off the title bar they do nothing.
    EXPECT_EQ(f.Press(TFrameButton::Middle, 400, 300, 7000).Request, R::None);
    EXPECT_EQ(f.Press(TFrameButton::Secondary, 400, 300, 9000).Request, R::None);
  }
}

// The title in the desktop's title font, centred in the bar, where it names one; back to the
// form's font where it names none.
TEST_F(Frame, TheTitleIsInTheDesktopsTitleFont) {
  TFont font;
  TFrame f = FormFrame();
  const int baseline = headless::Paint(f, font, "Form1").Texts.at(0).Baseline;
  TDesktopSettings s;
  s.TitleFont = "DejaVu Sans Bold 12";  // 16 pixels at 96 dpi, where the form's font is 11
  EXPECT_TRUE(f.SetDesktop(s));
  TFont big;
  big.Height = -16;
  const TFontMetrics m = headless::Metrics(big);
  EXPECT_EQ(headless::Paint(f, font, "Form1").Texts.at(0).Baseline,
            6 + (24 - m.LineHeight()) / 2 + m.Ascent);
  EXPECT_NE(headless::Paint(f, font, "Form1").Texts.at(0).Baseline, baseline);
  EXPECT_TRUE(f.SetDesktop({}));
  EXPECT_EQ(headless::Paint(f, font, "Form1").Texts.at(0).Baseline, baseline);
}

// In high contrast the bar and its buttons take the scheme's colours: black bar, white title,
// white button faces edged in black.
TEST_F(Frame, TakesTheSystemColoursHighContrastIncluded) {
  TFont font;
  TFrame f = FormFrame();
  TDesktopSettings hc;
  hc.HighContrast = true;
  SetDesktopSettings(hc);
  headless::TPainted p = headless::Paint(f, font, "Form1");
  EXPECT_EQ(p.At(6, 6), kBlack);
  EXPECT_EQ(p.Texts.at(0).Color, kWhite);
  EXPECT_EQ(p.At(853, 9), kBlack) << "the button's edge";
  EXPECT_EQ(p.At(855, 12), kWhite) << "the button's face";
  f.SetState({false});
  p = headless::Paint(f, font, "Form1");
  EXPECT_EQ(p.At(6, 6), kWhite) << "inactive: white, its title black";
  EXPECT_EQ(p.Texts.at(0).Color, kBlack);
  SetDesktopSettings({});
  EXPECT_EQ(headless::Paint(f, font, "Form1").At(6, 6), kGray);
}

TEST_F(Frame, PaintsTheTitleBarActiveOrNotWithItsButtonsRaisedOrSunken) {
  TFont font;
  TFrame f = FormFrame();
  headless::TPainted p = headless::Paint(f, font, "Form1");
  // The border is left as it was, for the backend to show through.
  EXPECT_EQ(p.At(0, 0), headless::kUnpainted);
  EXPECT_EQ(p.At(3, 300), headless::kUnpainted);
  EXPECT_EQ(p.At(400, 30), headless::kUnpainted) << "the client area is not the frame's";
  EXPECT_EQ(p.At(6, 6), kNavy);
  // The last pixel of the bar: 6 + 870 - 1 across and 6 + 24 - 1 down.
  EXPECT_EQ(p.At(875, 29), kNavy);
  // Close, raised: its bevel, and the glyph's two diagonals in the middle.
  EXPECT_EQ(p.At(853, 9), kWhite);
  // The raised bevel has two lines at the lower right: the dark one on the button's edge and the
  // shadow one a pixel further in.
  EXPECT_EQ(p.At(872, 26), kDark);
  EXPECT_EQ(p.At(871, 25), kShadow);
  // The upper ends of the two diagonals, which lie evenly about the button's middle: 859 and 866
  // are both 3.5 from 862.5, halfway between 853 and 872.
  EXPECT_EQ(p.At(859, 14), kBlack);
  EXPECT_EQ(p.At(866, 14), kBlack);
  ASSERT_EQ(p.Texts.size(), 1u);
  // Refers into p, so it must not be used once p is painted anew below; the later checks go
  // through p.Texts again.
  const headless::TPainted::TText& t = p.Texts[0];
  EXPECT_EQ(t.Text, "Form1");
  // The text starts 6 inside the bar, which itself starts at 6.
  EXPECT_EQ(t.X, 12);
  EXPECT_EQ(t.Color, kWhite);
  // The title never runs under the buttons.
  EXPECT_EQ(t.Clip, (TRect{6, 6, 809 - 2 - 6, 24}));

  // Pressed, the button is sunken; inactive, the bar is gray.
  f.Press(false, 860, 15, 0);
  // Losing the activation does not end the press, so one picture shows both the sunken button and
  // the gray bar.
  f.SetState({false});
  p = headless::Paint(f, font, "Form1");
  // Sunken swaps the light: the shadow is now at the upper left and white at the lower right.
  EXPECT_EQ(p.At(853, 9), kShadow);
  EXPECT_EQ(p.At(872, 26), kWhite);
  EXPECT_EQ(p.At(6, 6), kGray);
  EXPECT_NE(p.Texts.at(0).Color, kWhite);

  // At scale 2 every part is twice as large.
  TFrame big = FormFrame(192);
  p = headless::Paint(big, font, "Form1");
  EXPECT_EQ(p.At(12, 12), kNavy);
  // Each pixel of scale 1 covers two here. The near corner of close is 853 * 2 = 1706 and 9 * 2 =
  // 18; the far one is the second pixel of its pair, 872 * 2 + 1 = 1745 and 26 * 2 + 1 = 53.
  EXPECT_EQ(p.At(1706, 18), kWhite);
  EXPECT_EQ(p.At(1745, 53), kDark);
  EXPECT_EQ(p.Texts.at(0).X, 24);

  // Fullscreen: no frame at all.
  TFrame full = FormFrame(96, {true, false, false, true});
  p = headless::Paint(full, font, "Form1");
  EXPECT_TRUE(p.Texts.empty());
  EXPECT_EQ(p.At(0, 0), headless::kUnpainted);
}

}  // namespace
