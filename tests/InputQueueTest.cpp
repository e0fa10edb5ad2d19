// SPDX-License-Identifier: MIT
// The user's input in the order it was given while the key listener holds keys: clicks, close
// requests and the loss of the keyboard that come after a held key wait in the core until the
// keys before them are handed on or dropped, and what waits for a control that is destroyed is
// dropped with it. On the headless backend with a listener that holds every key until the test
// hands it on, as the accessibility bridge holds them for the registry.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HeadlessApp.h"
#include "ui/Exception.h"
#include "ui/FormObserver.h"
#include "ui/WindowEvents.h"

namespace {

class THolder final : public TKeyListener {
 public:
  bool Holding = true;
  std::vector<std::pair<TForm*, TKeyEvent>> Held;

  bool Hold(TForm& Form, const TKeyEvent& Event) noexcept override {
    if (!Holding) return false;
    Held.emplace_back(&Form, Event);
    return true;
  }
  // Hands on, or drops, the oldest key held, as the listener does once the registry answered.
  void Settle(bool Pass) {
    ASSERT_FALSE(Held.empty());
    const auto [form, event] = Held.front();
    Held.erase(Held.begin());
    if (Pass) {
      events::KeyPassed(*form, event.Key, event.Pressed);
    } else {
      events::KeyDropped();
    }
  }
};

class InOrder : public HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    Form1->Show();
    events::Activated(*Form1);
    Application->SetKeyListener(&Holder);
    Form1->Button1->OnClick = [this](TObject*) {
      Effects.push_back(Application->Terminated() ? "click after close" : "click");
    };
  }
  void TearDown() override {
    Application->SetKeyListener(nullptr);
    HeadlessApp::TearDown();
  }

  void Space(TForm& Form) {
    headless::Key(Form, TKey::Space, true);
    headless::Key(Form, TKey::Space, false);
  }
  // What was done, then "closed" if the application ended.
  std::vector<std::string> Outcome() {
    WindowSystem().RunLoop();
    std::vector<std::string> all = Effects;
    if (Application->Terminated()) all.push_back("closed");
    return all;
  }

  THolder Holder;
  std::vector<std::string> Effects;
};

using TSteps = std::vector<std::string>;

// Each case: what the user does while the listener holds keys, what has happened by the time the
// listener settles them, and all that happened once they are.
TEST_F(InOrder, WhatComesAfterAHeldKeyWaitsForItAndThenGoesOnInOrder) {
  struct TCase {
    const char* Name;
    std::function<void()> Input;
    std::function<void()> Settle;
    TSteps Before, After;
  };
  auto passAll = [&] {
    while (!Holder.Held.empty()) Holder.Settle(true);
  };
  auto dropAll = [&] {
    while (!Holder.Held.empty()) Holder.Settle(false);
  };
  const std::vector<TCase> cases = {
      {"Space, then a close request: the key's click first",
       [&] {
         Space(*Form1);
         headless::RequestClose(*Form1);
       },
       passAll,
       {},
       {"click", "closed"}},
      {"Space, then a click: both, the key's first",
       [&] {
         Space(*Form1);
         headless::Click(*Form1->Button1);
       },
       passAll,
       {},
       {"click", "click"}},
      {"Space taken by the listener, then a close request: the close still goes on",
       [&] {
         Space(*Form1);
         headless::RequestClose(*Form1);
       },
       dropAll,
       {},
       {"closed"}},
      {"the press passed, its release taken: the click after them still goes on",
       [&] {
         Space(*Form1);
         headless::Click(*Form1->Button1);
       },
       [&] {
         Holder.Settle(true);
         Holder.Settle(false);
       },
       {},
       {"click"}},
      {"a key the listener does not hold waits behind one it holds",
       [&] {
         headless::Key(*Form1, TKey::Space, true);
         Holder.Holding = false;
         headless::Key(*Form1, TKey::Space, false);
         headless::RequestClose(*Form1);
       },
       passAll,
       {},
       {"click", "closed"}},
      // The press came before the keyboard was lost and is forgotten after it, so its release
      // clicks nothing; the form is inactive at once.
      {"a mouse press, the keyboard lost, the release: no click from the mouse",
       [&] {
         Space(*Form1);
         headless::Input(*Form1->Button1, {TButtonInput::MouseDown, true});
         events::FocusLost(*Form1);
         EXPECT_FALSE(Form1->Active());
         headless::Input(*Form1->Button1, {TButtonInput::MouseUp, true});
       },
       passAll,
       {},
       {"click"}},
      {"the listener unset with keys held: they are dropped, the close goes on",
       [&] {
         Space(*Form1);
         headless::RequestClose(*Form1);
       },
       [&] { Application->SetKeyListener(nullptr); },
       {},
       {"closed"}},
      {"nothing held: a click and a close go on at once",
       [&] {
         Holder.Holding = false;
         headless::Click(*Form1->Button1);
         headless::RequestClose(*Form1);
         EXPECT_TRUE(Application->InputQueue().Empty());
       },
       [] {},
       {"click"},
       {"click", "closed"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Holder.Held.clear();
    Holder.Holding = true;
    Effects.clear();
    c.Input();
    WindowSystem().RunLoop();
    EXPECT_EQ(Effects, c.Before);
    c.Settle();
    EXPECT_EQ(Outcome(), c.After);
    EXPECT_TRUE(Application->InputQueue().Empty());
    Application->SetKeyListener(nullptr);
  }
}

// A click waits for the keys before it and no longer: not for a key after it that still waits,
// so the listener's bound on each key bounds the click too.
TEST_F(InOrder, AClickWaitsForTheKeysBeforeItOnly) {
  Space(*Form1);
  headless::Click(*Form1->Button1);
  headless::Key(*Form1, TKey::Return, true);
  Holder.Settle(true);
  Holder.Settle(true);
  WindowSystem().RunLoop();
  EXPECT_EQ(Effects, (TSteps{"click", "click"}));
  EXPECT_EQ(Application->InputQueue().Waiting(), 1u);
  Holder.Settle(true);
  Holder.Holding = false;
  headless::Key(*Form1, TKey::Return, false);
  EXPECT_EQ(Outcome(), (TSteps{"click", "click", "click"}));
  EXPECT_TRUE(Application->InputQueue().Empty());
}

// A paint does not wait for the keys: painting must not.
TEST_F(InOrder, APaintGoesOnWhileAKeyIsHeld) {
  Space(*Form1);
  const headless::TPainted painted = headless::Paint(*Form1->Button1);
  EXPECT_FALSE(painted.Texts.empty()) << "the caption is not painted";
  EXPECT_FALSE(Application->InputQueue().Empty());
}

class InOrderWithABox : public InOrder {
 protected:
  // The button's first press fails and shows the core's box; While runs inside the box's loop.
  void FailAndThen(std::function<void(TForm& Box)> While) {
    headless::UseCoreMessageBox(true);
    bool failed = false;
    Form1->Button1->OnClick = [this, failed](TObject*) mutable {
      if (!std::exchange(failed, true)) {
        Effects.push_back("box");
        throw EInvalidOperation("fails");
      }
      Effects.push_back("click");
    };
    headless::Post([While] {
      const std::vector<TForm*> shown = headless::ShownForms();
      ASSERT_EQ(shown.size(), 2u) << "no box";
      While(*shown.back());
    });
    Holder.Holding = false;
    headless::Click(*Form1->Button1);
  }
};

// Space dismisses the box, and the click that came after it is on the form again: it reaches
// the form, as the box was gone by then.
TEST_F(InOrderWithABox, AClickAfterAKeyThatDismissesTheBoxReachesTheForm) {
  FailAndThen([&](TForm& box) {
    Holder.Holding = true;
    Space(box);
    headless::Click(*Form1->Button1);
    Holder.Holding = false;
    while (!Holder.Held.empty()) Holder.Settle(true);
  });
  EXPECT_EQ(Outcome(), (TSteps{"box", "click"}));
  EXPECT_EQ(headless::ShownForms(), (std::vector<TForm*>{Form1}));
}

// Space dismisses the box and the click that came after it is on the box's OK, which is gone
// by its turn: it is dropped with the box, and reaches nothing else.
TEST_F(InOrderWithABox, AClickOnAControlDestroyedMeanwhileIsDropped) {
  FailAndThen([&](TForm& box) {
    Holder.Holding = true;
    Space(box);
    headless::Click(*static_cast<TButton*>(box.Controls()[1]));
    Holder.Holding = false;
    while (!Holder.Held.empty()) Holder.Settle(true);
  });
  EXPECT_EQ(Outcome(), (TSteps{"box"}));
  EXPECT_TRUE(Application->InputQueue().Empty());
}

// The form destroyed with a key held and a click and a close waiting for it: they go with it.
TEST_F(InOrder, AFormDestroyedWithInputWaitingTakesItWith) {
  Space(*Form1);
  headless::Click(*Form1->Button1);
  headless::RequestClose(*Form1);
  delete Form1;  // its reference is reset with the application, which no longer owns it
  while (!Holder.Held.empty()) Holder.Settle(false);  // as the listener drops a gone form's keys
  WindowSystem().RunLoop();
  EXPECT_TRUE(Effects.empty());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(Application->InputQueue().Empty());
}

}  // namespace
