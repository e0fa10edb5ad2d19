// SPDX-License-Identifier: MIT
// A paint that fails, on the headless backend with the core's message box: told in a box when
// nothing else is up, on stderr in one line while a box is up (a box's own paint included), and
// not told again while it repeats, so that a paint that keeps failing never opens box after box.
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "ui/Exception.h"
#include "ui/MessageBox.h"
#include "ui/WindowEvents.h"

namespace {

// A control whose every paint fails with Message.
class TFailingPaint : public TControl {
 public:
  TFailingPaint() : TControl(nullptr) {}
  std::string Message = "Cannot draw text";
  void Paint(TPainter&) override { throw EOutOfResources(Message); }

 protected:
  TNativeWindow* CreateWindowHandle(TNativeWindow*) override { return nullptr; }
};

class PaintFailure : public HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    headless::UseCoreMessageBox(true);
    Form1->Show();
  }
  TFailingPaint Failing;
};

TEST_F(PaintFailure, IsToldOnceInABoxThenOnStderrWhileABoxIsUpAndNeverTwice) {
  int boxes = 0;
  std::string written;
  // Inside the box's loop: the same paint fails again, and the box's own text cannot be drawn.
  headless::Post([&] {
    const std::vector<TForm*> shown = headless::ShownForms();
    ASSERT_EQ(shown.size(), 2u) << "the first failure is not in a box";
    ++boxes;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) headless::Paint(Failing);
    Failing.Message = "Cannot draw the box's text";
    headless::Paint(*shown.back()->Controls()[0]);  // the box's text paints fine
    headless::Paint(Failing);
    headless::Paint(Failing);
    written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(headless::ShownForms().size(), 2u) << "a box opened from within a box";
    headless::RequestClose(*shown.back());
  });
  headless::Paint(Failing);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(written,
            "midline: Cannot draw text\n"
            "midline: Cannot draw the box's text\n");
  EXPECT_EQ(ModalForm(), nullptr);

  // The box gone, the same failure again (as when the repaint after it fails) opens none.
  ::testing::internal::CaptureStderr();
  headless::Paint(Failing);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(headless::ShownForms().size(), 1u);
}

// Once the backend has its picture back, the failure has ended: the same words again are a new
// failure, told in a box again (and on stderr again, while a box is up).
TEST_F(PaintFailure, InTheSameWordsIsToldAgainOnceThePaintWasHadBetween) {
  const auto boxFor = [&](int& Boxes, std::string& Written) {
    headless::Post([&] {
      const std::vector<TForm*> shown = headless::ShownForms();
      ASSERT_EQ(shown.size(), 2u) << "the failure is not in a box";
      ++Boxes;
      ::testing::internal::CaptureStderr();
      headless::Paint(Failing);
      events::PaintRecovered();
      headless::Paint(Failing);
      Written = ::testing::internal::GetCapturedStderr();
      headless::RequestClose(*shown.back());
    });
  };
  int boxes = 0;
  std::string first, second;
  boxFor(boxes, first);
  headless::Paint(Failing);
  headless::Paint(Failing);  // repeating: not told
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(first, "midline: Cannot draw text\nmidline: Cannot draw text\n");
  events::PaintRecovered();
  boxFor(boxes, second);
  headless::Paint(Failing);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(headless::ShownForms().size(), 1u);
}

}  // namespace
