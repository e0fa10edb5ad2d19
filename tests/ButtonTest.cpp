// SPDX-License-Identifier: MIT
// The push button's click rule, as tables of input sequences.
#include <ostream>
#include <string>
#include <vector>

#include "HeadlessApp.h"

namespace {

using K = TButtonInput;

// Each row is one run: its events go to the button in order, and Clicks is how often OnClick must
// have run by the end. Name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct TSequence {
  std::string Name;
  std::vector<TButtonInput> Events;
  int Clicks;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name.
void PrintTo(const TSequence& c, std::ostream* os) {
  *os << c.Name;
}

// The bool tells whether the pointer is over the button. Key events must pass it too, because the
// key is the member after it.
const TButtonInput kDownIn{K::MouseDown, true};
const TButtonInput kDownOut{K::MouseDown, false};
const TButtonInput kMoveOut{K::MouseMove, false};
const TButtonInput kMoveIn{K::MouseMove, true};
const TButtonInput kUpIn{K::MouseUp, true};
const TButtonInput kUpOut{K::MouseUp, false};
const TButtonInput kSpaceDown{K::KeyDown, true, TKey::Space};
const TButtonInput kSpaceUp{K::KeyUp, true, TKey::Space};
const TButtonInput kReturn{K::KeyDown, true, TKey::Return};
const TButtonInput kEscape{K::KeyDown, true, TKey::Escape};
const TButtonInput kOtherKey{K::KeyDown, true, TKey::Other};
// The same event stands for a lost capture in the mouse rows and a lost focus in the space rows.
const TButtonInput kCancel{K::Cancel};

// The rows copy the constants above, which must stay defined before them: objects at namespace
// scope in one file are initialised in order.
const std::vector<TSequence> kSequences = {
    {"PressAndReleaseInside", {kDownIn, kUpIn}, 1},
    {"DraggedOutAndReleasedOutside", {kDownIn, kMoveOut, kUpOut}, 0},
    {"DraggedOutAndBackIn", {kDownIn, kMoveOut, kMoveIn, kUpIn}, 1},
    {"PressedElsewhereReleasedInside", {kDownOut, kUpIn}, 0},
    {"ReleaseWithoutPress", {kUpIn}, 0},
    {"CaptureLostMidPress", {kDownIn, kCancel, kUpIn}, 0},
    {"SpaceClicksOnRelease", {kSpaceDown, kSpaceUp}, 1},
    {"SpaceHeldRepeatsDownOnce", {kSpaceDown, kSpaceDown, kSpaceDown, kSpaceUp}, 1},
    {"EscapeCancelsSpace", {kSpaceDown, kEscape, kSpaceUp}, 0},
    {"FocusLostCancelsSpace", {kSpaceDown, kCancel, kSpaceUp}, 0},
    {"SpaceReleaseAlone", {kSpaceUp}, 0},
    {"ReturnClicksAtOnce", {kReturn}, 1},
    {"ReturnWhileMousePressed", {kDownIn, kReturn, kUpOut}, 0},
    {"OtherKeysDoNothing", {kOtherKey}, 0},
    {"TwoClicks", {kDownIn, kUpIn, kSpaceDown, kSpaceUp}, 2},
};

class ButtonSequences : public HeadlessApp, public ::testing::WithParamInterface<TSequence> {};

TEST_P(ButtonSequences, ClickCount) {
  int clicks = 0;
  Form1->Button1->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, Form1->Button1);
    EXPECT_FALSE(Form1->Button1->Down()) << "the button is released before the handler runs";
    ++clicks;
  };
  for (const TButtonInput& e : GetParam().Events) headless::Input(*Form1->Button1, e);
  EXPECT_EQ(clicks, GetParam().Clicks);
  // Holds for every row, so no sequence, cancelled or clicked, may leave the button looking
  // pressed.
  EXPECT_FALSE(Form1->Button1->Down());
}

INSTANTIATE_TEST_SUITE_P(Table, ButtonSequences, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return info.param.Name; });

class Button : public HeadlessApp {};

TEST_F(Button, LooksSunkenOnlyWhilePressedInside) {
  TButton& b = *Form1->Button1;
  // Start-up may already have invalidated the window, so only the difference from here counts.
  const int before = headless::WindowOf(b).Invalidations;
  headless::Input(b, kDownIn);
  EXPECT_TRUE(b.Down());
  headless::Input(b, kMoveOut);
  EXPECT_FALSE(b.Down());
  headless::Input(b, kMoveIn);
  EXPECT_TRUE(b.Down());
  headless::Input(b, kUpIn);
  EXPECT_FALSE(b.Down());
  // Press, leave, return and release each flip Down() once, which makes four.
  EXPECT_EQ(headless::WindowOf(b).Invalidations - before, 4) << "one repaint per change of look";
}

TEST_F(Button, HasTheFocusFromTheStart) {
  EXPECT_TRUE(Form1->Button1->Focused());
}

// The handler may destroy the form that holds the button; nothing may touch the button after.
TEST_F(Button, HandlerMayDestroyItsForm) {
  Form1->Button1->OnClick = [](TObject*) { delete Form1; };
  headless::Click(*Form1->Button1);
  // An empty list shows that the deleted form took itself off the application.
  EXPECT_TRUE(Application->Components().empty());
  EXPECT_TRUE(headless::ErrorBoxes().empty());
}

}  // namespace
