// SPDX-License-Identifier: MIT
// What the core tells the form observer, which the accessibility bridge follows: each form shown
// and hidden, its activation, and where its focus goes, in order and each change once. Tables of
// steps and the notes they must give, on the headless backend.
#include <functional>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "ui/Exception.h"
#include "ui/FormObserver.h"
#include "ui/WindowEvents.h"

namespace {

// Turns each observer call into one string, so that a test compares the order and number of calls
// with a plain list. The fixture registers one recorder with the application; the steps then drive
// Form1 through its own methods, window events and headless input, and the notes left behind are
// the result.
class TRecorder final : public TFormObserver {
 public:
  std::vector<std::string> Notes;

  void FormShown(TForm& Form) override { Notes.push_back("shown " + Form.Caption); }
  void FormHidden(TForm& Form) override { Notes.push_back("hidden " + Form.Caption); }
  void FormActivated(TForm& Form, bool Active) override {
    Notes.push_back((Active ? "active " : "inactive ") + Form.Caption);
  }
  void FocusChanged(TForm& Form, TControl* Focused) override {
    Notes.push_back("focus " + Form.Caption + " " + (Focused ? Focused->Name : "none"));
  }
};

class Observed : public HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    // Must follow the base SetUp, which creates Application.
    Application->SetFormObserver(&Recorder);
  }
  void TearDown() override {
    // Unset while Application still exists: the base TearDown deletes it and nulls the pointer.
    Application->SetFormObserver(nullptr);
    HeadlessApp::TearDown();
  }
  TRecorder Recorder;
};

struct TCase {
  const char* Name;
  // Reads the global Form1 when run, not when the table is built, so it acts on the form of the
  // current Start.
  std::function<void()> Steps;
  std::vector<std::string> Notes;
};

TEST_F(Observed, EachChangeIsToldOnceInOrder) {
  auto press = [] {
    headless::Input(*Form1->Button1, {TButtonInput::MouseDown, true});
    headless::Input(*Form1->Button1, {TButtonInput::MouseUp, true});
  };
  const std::vector<TCase> cases = {
      {"shown twice", [] { Form1->Show(), Form1->Show(); }, {"shown Form1"}},
      {"activated twice, then the keyboard lost twice",
       [] {
         Form1->Show();
         events::Activated(*Form1), events::Activated(*Form1);
         events::FocusLost(*Form1), events::FocusLost(*Form1);
       },
       {"shown Form1", "active Form1", "inactive Form1"}},
      {"the focus taken away, then a press gives it back; a second press changes nothing",
       [&] {
         Form1->SetFocus(nullptr);
         press();
         press();
       },
       {"focus Form1 none", "focus Form1 Button1"}},
      {"the window system moves the keyboard to the button twice: its form's focus, told once",
       [] {
         Form1->SetFocus(nullptr);
         events::FocusMoved(*Form1->Button1), events::FocusMoved(*Form1->Button1);
         EXPECT_EQ(Form1->ActiveControl, Form1->Button1);
       },
       {"focus Form1 none", "focus Form1 Button1"}},
      {"closed while active: hidden, no longer active",
       [] {
         Form1->Show();
         events::Activated(*Form1);
         // Hiding stands for the loss of activation: no "inactive Form1" follows, though Active()
         // is already false.
         Form1->Close();
         EXPECT_FALSE(Form1->Active());
       },
       {"shown Form1", "active Form1", "hidden Form1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stop();
    headless::Reset();
    Start();
    // Cleared only after Stop, since destroying a form that is still shown is told too: the first
    // case leaves Form1 shown, and its "hidden Form1" would otherwise open the second case's
    // notes.
    Recorder.Notes.clear();
    // Start made a new application, which knows nothing of the observer set on the old one.
    Application->SetFormObserver(&Recorder);
    c.Steps();
    EXPECT_EQ(Recorder.Notes, c.Notes);
  }
}

TEST_F(Observed, AShownFormThatIsDestroyedIsToldHidden) {
  Form1->Show();
  delete Form1;  // the reference is reset with the application, which no longer owns it
  EXPECT_EQ(Recorder.Notes, (std::vector<std::string>{"shown Form1", "hidden Form1"}));
}

TEST_F(Observed, AFailingPressShowsTheBoxWithItsFocusAndHidesIt) {
  headless::UseCoreMessageBox(true);
  Form1->Show();
  // Drops "shown Form1", so that whileUp holds the box's notes alone.
  Recorder.Notes.clear();
  Form1->Button1->OnClick = [](TObject*) { throw EInvalidOperation("fails"); };
  std::vector<std::string> whileUp;
  // Posted before the click, because the click returns only once the box is dismissed. The box's
  // own loop runs this: it copies the notes so far, then presses Return on the topmost form to
  // close it.
  headless::Post([&] {
    whileUp = Recorder.Notes;
    headless::Key(*headless::ShownForms().back(), TKey::Return, true);
  });
  headless::Click(*Form1->Button1);
  const std::string box = Application->Title;
  EXPECT_EQ(whileUp, (std::vector<std::string>{"focus " + box + " OK", "shown " + box}));
  EXPECT_EQ(Recorder.Notes.back(), "hidden " + box);
}

}  // namespace
