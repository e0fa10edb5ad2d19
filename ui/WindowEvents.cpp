// The upward half of the seam: each report of a window system, dispatched once, here.
#include "ui/WindowEvents.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/MessageBox.h"
#include "ui/Platform.h"
#include "ui/WindowSystem.h"

namespace {

// Runs Handler as the application dispatches a message: a failure is shown and the loop goes
// on. Without an application (none yet, or gone) the failure becomes a line on stderr.
template <class F>
void Guarded(F&& Handler) noexcept {
  if (Application) {
    Application->Dispatch(Handler);
    return;
  }
  try {
    Handler();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown failure\n");
  }
}

bool ParentTakesInput(const TControl& Control) {
  return !Control.Parent || events::TakesInput(*Control.Parent);
}

}  // namespace

namespace events {

void Pointer(TControl& Control, TPointerAction Action, int X, int Y) noexcept {
  if (!ParentTakesInput(Control)) return;
  Guarded([&] { Control.PointerInput(Action, X, Y); });
}

void PointerLost(TControl& Control) noexcept {
  Guarded([&] { Control.CancelInput(); });
}

void Key(TForm& Form, const TKeyEvent& Event) noexcept {
  if (TKeyListener* listener = Application ? Application->KeyListener() : nullptr)
    if (listener->Hold(Form, Event)) return;
  KeyPassed(Form, Event.Key, Event.Pressed);
}

void Key(TForm& Form, TKey Key, bool Pressed) noexcept {
  TKeyEvent event;
  event.Key = Key;
  event.Pressed = Pressed;
  events::Key(Form, event);
}

void KeyPassed(TForm& Form, TKey Key, bool Pressed) noexcept {
  if (!TakesInput(Form)) return;
  Guarded([&] {
    if (Form.ShortcutKey(Key, Pressed)) return;
    if (Form.ActiveControl) Form.ActiveControl->KeyInput(Key, Pressed);
  });
}

void FocusLost(TForm& Form) noexcept {
  Form.SetActive(false);
  Guarded([&] {
    if (Form.ActiveControl) Form.ActiveControl->CancelInput();
  });
}

void Activated(TForm& Form) noexcept {
  Form.SetActive(true);
}

void CloseRequested(TForm& Form) noexcept {
  if (!TakesInput(Form)) return;
  Guarded([&] { Form.Close(); });
}

void Clicked(TControl& Control) noexcept {
  if (!ParentTakesInput(Control)) return;
  Guarded([&] { Control.Click(); });
}

// A paint that fails is shown as any failure while a message is handled, unless a message box
// is up (the paint may be the box's own): a box from there would fail the same way, box after
// box, so the failure goes to stderr in one line instead. A failure told once, in a box or on
// stderr, is not told there again while it repeats.
void Paint(TControl& Control, TPainter& Painter) noexcept {
  try {
    Control.Paint(Painter);
  } catch (const std::exception& e) {
    PaintFailed(e.what());
  } catch (...) {
    PaintFailed("Unknown failure while painting");
  }
}

void PaintFailed(const char* Message) noexcept {
  static std::string lastShown, lastWritten;
  try {
    const std::string failure = Message;
    if (!Application || ModalForm()) {
      if (std::exchange(lastWritten, failure) != failure)
        std::fprintf(stderr, "%s: %s\n", ProgramTitle().c_str(), failure.c_str());
    } else if (std::exchange(lastShown, failure) != failure) {
      Application->ShowException(failure);
    }
  } catch (...) {
    // Out of memory while telling it: nothing more can be said.
  }
}

void DensityChanged(TForm& Form, int PixelsPerInch, const std::optional<TRect>& Bounds) noexcept {
  Guarded([&] {
    if (Form.ScaleForDensity(PixelsPerInch, Bounds) && Form.HandleAllocated())
      WindowSystem().Rescaled(*Form.Handle());
  });
}

void Failure(const char* Message) noexcept {
  if (Application) {
    Application->ShowException(Message);
  } else {
    std::fprintf(stderr, "%s\n", Message);
  }
}

bool TakesInput(const TForm& Form) noexcept {
  const TForm* modal = ModalForm();
  return !modal || modal == &Form;
}

bool IsMainForm(const TForm& Form) noexcept {
  return Application && Application->MainForm() == &Form;
}

std::optional<TSize> FormSizeAtDensity(const TForm& Form, int PixelsPerInch) noexcept {
  // A failure here is not shown: the change that follows meets it again and shows it there.
  try {
    return Form.SizeAtDensity(PixelsPerInch);
  } catch (...) {
    return std::nullopt;
  }
}

TNativeWindow* KeyboardWindow(const TForm& Form) noexcept {
  return Form.ActiveControl ? Form.ActiveControl->Handle() : nullptr;
}

std::string ProgramTitle() {
  return Application ? Application->Title : DefaultTitle(platform::ExecutablePath());
}

}  // namespace events
