// SPDX-License-Identifier: MIT
// The core's message box, as window systems without one of their own show it: its layout from
// the font's measures, the wrapped text, the keys and buttons that dismiss it, and the modal rule
// (while it is up, only it takes input). Driven on the headless backend through its event loop.
#include <functional>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "ui/Exception.h"
#include "ui/MessageBox.h"
#include "ui/WindowEvents.h"

namespace {

// 92 characters: at the headless font's 6 pixels a character, wider than the box's 420.
const std::string kLong =
    "The first press fails on purpose, half-way through the line, and says so at some length here";

class Box : public HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    headless::UseCoreMessageBox(true);
    Form1->Show();
  }

  // Presses Button1 with a handler that fails with Message; While runs inside the box's loop.
  void FailAndThen(const std::string& Message, std::function<void(TForm& Box)> While) {
    Form1->Button1->OnClick = [Message](TObject*) { throw EInvalidOperation(Message); };
    headless::Post([While] {
      const std::vector<TForm*> shown = headless::ShownForms();
      ASSERT_EQ(shown.size(), 2u) << "no box";
      While(*shown.back());
    });
    headless::Click(*Form1->Button1);
  }
};

TEST_F(Box, IsLaidOutFromTheFontAndCentredOverItsOwner) {
  bool seen = false;
  FailAndThen(kLong, [&](TForm& box) {
    seen = true;
    EXPECT_EQ(box.Caption, "midline");
    EXPECT_EQ(ModalForm(), &box);
    ASSERT_EQ(box.Controls().size(), 2u);
    const TControl& text = *box.Controls()[0];
    const TControl& ok = *box.Controls()[1];
    EXPECT_EQ(text.Caption, kLong) << "the text's window is named by the whole message";
    // Wrapped before "length": 69 characters, 414 pixels.
    EXPECT_EQ(std::vector<int>({text.Left, text.Top, text.Width, text.Height}),
              std::vector<int>({12, 12, 414, 26}));
    EXPECT_EQ(ok.Caption, "OK");
    EXPECT_EQ(std::vector<int>({ok.Left, ok.Top, ok.Width, ok.Height}),
              std::vector<int>({181, 50, 75, 25}));
    EXPECT_EQ(box.ActiveControl, &ok);
    // Form1's client area is 870 x 640 at (192, 114).
    EXPECT_EQ(std::vector<int>({box.Left, box.Top, box.Width, box.Height}),
              std::vector<int>({192 + (870 - 438) / 2, 114 + (640 - 85) / 2, 438, 85}));

    const headless::TPainted painted = headless::Paint(const_cast<TControl&>(text));
    ASSERT_EQ(painted.Texts.size(), 2u);
    EXPECT_EQ(painted.Texts[0].Text,
              "The first press fails on purpose, half-way through the line, and says");
    EXPECT_EQ(painted.Texts[0].Baseline, 11);
    EXPECT_EQ(painted.Texts[1].Text, "so at some length here");
    EXPECT_EQ(painted.Texts[1].Baseline, 24);
    EXPECT_EQ(painted.Texts[1].X, 0);
    headless::RequestClose(box);
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(ModalForm(), nullptr);
}

TEST_F(Box, AShortMessageKeepsTheSmallestWidth) {
  FailAndThen("No", [](TForm& box) {
    EXPECT_EQ(box.Width, 160);
    EXPECT_EQ(box.Controls()[1]->Left, (160 - 75) / 2);
    headless::RequestClose(box);
  });
}

TEST_F(Box, WhileUpOnlyItTakesInputAndEachWayDismissesIt) {
  struct TCase {
    std::string Name;
    std::function<void(TForm& Box)> Dismiss;
  };
  const std::vector<TCase> cases = {
      {"Escape", [](TForm& box) { headless::Key(box, TKey::Escape, true); }},
      {"Return", [](TForm& box) { headless::Key(box, TKey::Return, true); }},
      {"Space",
       [](TForm& box) {
         headless::Key(box, TKey::Space, true);
         headless::Key(box, TKey::Space, false);
       }},
      {"OK", [](TForm& box) { headless::Click(static_cast<TButton&>(*box.Controls()[1])); }},
      {"Closed", [](TForm& box) { headless::RequestClose(box); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool dismissed = false;
    FailAndThen("Nope", [&](TForm& box) {
      const std::size_t writes = FormWindow().Writes.size();
      Form1->Button1->OnClick = [](TObject*) { ADD_FAILURE() << "the form took a press"; };
      headless::Click(*Form1->Button1);
      headless::Key(*Form1, TKey::Return, true);
      headless::RequestClose(*Form1);
      EXPECT_FALSE(events::TakesInput(*Form1));
      EXPECT_EQ(FormWindow().Writes.size(), writes);
      EXPECT_EQ(headless::ShownForms().size(), 2u) << "the form was closed under the box";
      EXPECT_FALSE(Application->Terminated());

      c.Dismiss(box);
      dismissed = headless::ShownForms().size() == 1;
    });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(ModalForm(), nullptr);
    EXPECT_TRUE(events::TakesInput(*Form1));
    // The form goes on: the next press is the form's again.
    bool clicked = false;
    Form1->Button1->OnClick = [&](TObject*) { clicked = true; };
    headless::Click(*Form1->Button1);
    EXPECT_TRUE(clicked);
  }
}

TEST(WrapText, EachParagraphGreedilyToTheWidth) {
  struct TCase {
    std::string Name, Text;
    int Width;
    std::vector<std::string> Lines;
  };
  // 6 pixels a character.
  const std::vector<TCase> cases = {
      {"Empty", "", 60, {""}},
      {"Fits", "one two", 60, {"one two"}},
      {"FitsExactly", "0123456789", 60, {"0123456789"}},
      {"Wraps", "one two three", 60, {"one two", "three"}},
      {"BlanksCollapse", "  one   two  ", 60, {"one two"}},
      {"LongWordAlone", "a 0123456789abc b", 60, {"a", "0123456789abc", "b"}},
      {"Paragraphs", "one\r\ntwo\n\nthree", 60, {"one", "two", "", "three"}},
      {"CarriageReturnsDropped", "ab\rcd\r\n", 60, {"abcd"}},
      {"Utf8CountsCharacters",
       "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9",
       42,
       {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9"}},
  };
  headless::Reset();
  ConnectWindowSystem();
  const TFont font;
  for (const TCase& c : cases)
    EXPECT_EQ(WrapText(WindowSystem(), font, c.Text, c.Width), c.Lines) << c.Name;
  DisconnectWindowSystem();
}

}  // namespace
