// SPDX-License-Identifier: MIT
// TFormObserver: told when a top-level form shows or hides, gains or loses the keyboard, or moves
// its focus to another control; what assistive technology follows. The application holds at most
// one (TApplication::SetFormObserver). Each call comes after the change, from inside the loop;
// an observer only takes note and never runs user code.
#pragma once

class TControl;
class TForm;
struct TKeyEvent;

class TFormObserver {
 public:
  virtual ~TFormObserver() = default;
  virtual void FormShown(TForm& Form) = 0;
  // Also when a shown form is destroyed, before it is gone.
  virtual void FormHidden(TForm& Form) = 0;
  virtual void FormActivated(TForm& Form, bool Active) = 0;
  // Focused is the form's new focused control, or null.
  virtual void FocusChanged(TForm& Form, TControl* Focused) = 0;
};

// TKeyListener: hears every key before the form does, as a screen reader must, which takes some
// keys for its own commands. The application holds at most one (TApplication::SetKeyListener).
class TKeyListener {
 public:
  virtual ~TKeyListener() = default;
  // True if the listener holds the key: it then hands it on later with events::KeyPassed, in
  // the order the keys came, or drops it with events::KeyDropped; the user's input that came
  // after it waits for that, so the listener settles each key it holds within a bound. Called
  // from inside the loop; never runs user code. A listener unset with keys held has them
  // dropped.
  virtual bool Hold(TForm& Form, const TKeyEvent& Event) noexcept = 0;
};
