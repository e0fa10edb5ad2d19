// SPDX-License-Identifier: MIT
// The upward half of the seam: each report of a window system, dispatched once, here.
#include "ui/WindowEvents.h"

#include <cstdio>
#include <exception>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/DesktopSettings.h"
#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/InputQueue.h"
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
    std::fprintf(stderr, "%s\n", Described(e));
  } catch (...) {
    std::fprintf(stderr, "Unknown failure\n");
  }
}

bool ParentTakesInput(const TControl& Control) {
  return !Control.Parent || events::TakesInput(*Control.Parent);
}

// What each event does once its turn has come; the modal rule is applied then, to the boxes up
// at that point of the user's input.
void DeliverPointer(TControl& Control, TPointerAction Action, int X, int Y) noexcept {
  if (!ParentTakesInput(Control)) return;
  Guarded([&] { Control.PointerInput(Action, X, Y); });
}

void DeliverPointerLost(TControl& Control) noexcept {
  Guarded([&] { Control.CancelInput(); });
}

void DeliverKey(TForm& Form, TKey Key, bool Pressed) noexcept {
  if (!events::TakesInput(Form)) return;
  Guarded([&] {
    if (Form.ShortcutKey(Key, Pressed)) return;
    if (Form.ActiveControl) Form.ActiveControl->KeyInput(Key, Pressed);
  });
}

void DeliverCancel(TForm& Form) noexcept {
  Guarded([&] {
    if (Form.ActiveControl) Form.ActiveControl->CancelInput();
  });
}

void DeliverClose(TForm& Form) noexcept {
  if (!events::TakesInput(Form)) return;
  Guarded([&] { Form.Close(); });
}

// Whether Event waits behind keys held for the key listener: then it is queued, in order.
bool Queued(const TInputQueue::TEvent& Event) noexcept {
  return Application && Application->InputQueue().Queue(Event);
}

TInputQueue::TEvent QueueEvent(TInputQueue::TKind Kind, TControl& Control) {
  TInputQueue::TEvent e;
  e.Kind = Kind;
  e.Control = &Control;
  return e;
}

// An event of the queue once its turn has come.
void DeliverFromQueue(const TInputQueue::TEvent& Event) noexcept {
  using TKind = TInputQueue::TKind;
  if (!Event.Control) return;  // dropped, or its control is gone
  TControl& control = *Event.Control;
  switch (Event.Kind) {
    case TKind::HeldKey:
    case TKind::Key:
      return DeliverKey(static_cast<TForm&>(control), Event.Key, Event.Pressed);
    case TKind::Pointer:
      return DeliverPointer(control, Event.Action, Event.X, Event.Y);
    case TKind::PointerLost:
      return DeliverPointerLost(control);
    case TKind::Cancel:
      return DeliverCancel(static_cast<TForm&>(control));
    case TKind::Close:
      return DeliverClose(static_cast<TForm&>(control));
  }
}

}  // namespace

namespace events {

void Pointer(TControl& Control, TPointerAction Action, int X, int Y) noexcept {
  TInputQueue::TEvent e = QueueEvent(TInputQueue::TKind::Pointer, Control);
  e.Action = Action;
  e.X = X;
  e.Y = Y;
  if (!Queued(e)) DeliverPointer(Control, Action, X, Y);
}

void PointerLost(TControl& Control) noexcept {
  if (!Queued(QueueEvent(TInputQueue::TKind::PointerLost, Control))) DeliverPointerLost(Control);
}

void Key(TForm& Form, const TKeyEvent& Event) noexcept {
  if (TKeyListener* listener = Application ? Application->KeyListener() : nullptr) {
    if (listener->Hold(Form, Event)) {
      // Its place in the queue; without memory for one, the key takes the next place free when
      // the listener hands it on.
      Application->InputQueue().HoldKey(DeliverFromQueue);
      return;
    }
  }
  TInputQueue::TEvent e = QueueEvent(TInputQueue::TKind::Key, Form);
  e.Key = Event.Key;
  e.Pressed = Event.Pressed;
  if (!Queued(e)) DeliverKey(Form, Event.Key, Event.Pressed);
}

void Key(TForm& Form, TKey Key, bool Pressed) noexcept {
  TKeyEvent event;
  event.Key = Key;
  event.Pressed = Pressed;
  events::Key(Form, event);
}

void KeyPassed(TForm& Form, TKey Key, bool Pressed) noexcept {
  if (!Application || !Application->InputQueue().Settle(&Form, Key, Pressed))
    DeliverKey(Form, Key, Pressed);
}

void KeyDropped() noexcept {
  if (Application) Application->InputQueue().Settle(nullptr, TKey::Other, false);
}

// The form's state follows the window system at once (the observer tells it, and a key held for
// a form that lost the keyboard is dropped by it); what the loss does to a press in progress
// takes its place in the queue, so a press that came before it is forgotten after it.
void FocusLost(TForm& Form) noexcept {
  Form.SetActive(false);
  if (!Queued(QueueEvent(TInputQueue::TKind::Cancel, Form))) DeliverCancel(Form);
}

void Activated(TForm& Form) noexcept {
  Form.SetActive(true);
}

void FocusMoved(TControl& Control) noexcept {
  Guarded([&] {
    if (Control.Parent) Control.Parent->SetFocus(&Control);
  });
}

void CloseRequested(TForm& Form) noexcept {
  if (!Queued(QueueEvent(TInputQueue::TKind::Close, Form))) DeliverClose(Form);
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
    PaintFailed(Described(e));
  } catch (...) {
    PaintFailed("Unknown failure while painting");
  }
}

namespace {

// The latest paint failure told in a box, and on stderr: not told there again while it repeats.
std::string gLastShown, gLastWritten;

}  // namespace

void PaintFailed(const char* Message) noexcept {
  try {
    const std::string failure = Message;
    if (!Application || ModalForm()) {
      if (std::exchange(gLastWritten, failure) != failure)
        std::fprintf(stderr, "%s: %s\n", ProgramTitle().c_str(), failure.c_str());
    } else if (std::exchange(gLastShown, failure) != failure) {
      Application->ShowException(failure);
    }
  } catch (...) {
    // Out of memory while telling it, even with the reserve let go: nothing more can be said.
  }
  KeepMemoryReserve();
}

void PaintRecovered() noexcept {
  gLastShown.clear(), gLastWritten.clear();
}

void DensityChanged(TForm& Form, int PixelsPerInch, const std::optional<TRect>& Bounds) noexcept {
  Guarded([&] {
    if (Form.ScaleForDensity(PixelsPerInch, Bounds) && Form.HandleAllocated())
      WindowSystem().Rescaled(*Form.Handle());
  });
}

}  // namespace events

namespace {

// After the system colours or the text scale changed: every form laid out anew where the text
// scale changed it, and given to the window system again where either did; a box keeps its size
// and takes the colours.
void Restyle(bool Recolored) {
  std::vector<TForm*> forms;
  if (Application)
    for (TComponent* c : Application->Components())
      if (auto* form = dynamic_cast<TForm*>(c)) forms.push_back(form);
  for (TForm* form : forms) {
    const bool rescaled = form->ScaleForDensity(form->PixelsPerInch);
    if ((rescaled || Recolored) && form->HandleAllocated())
      WindowSystem().Rescaled(*form->Handle());
  }
  if (const TForm* box = ModalForm(); box && Recolored && box->HandleAllocated())
    WindowSystem().Rescaled(*box->Handle());
}

}  // namespace

namespace events {

void DesktopSettingsChanged(const TDesktopSettings& Settings) noexcept {
  Guarded([&] {
    const TSystemColors colors = SystemColors();
    const TDesktopSettings before = DesktopSettings();
    SetDesktopSettings(Settings);
    const bool recolored = SystemColors() != colors;
    // Before any window exists (reported while connecting) there is nothing to lay out.
    if (!WindowSystemConnected()) return;
    const auto titleBar = [](const TDesktopSettings& S) {
      return std::tie(S.ButtonLayout, S.DoubleClickTitle, S.MiddleClickTitle, S.RightClickTitle,
                      S.TitleFont);
    };
    if (titleBar(before) != titleBar(Settings)) WindowSystem().TitleBarChanged();
    if (recolored || TextScaleOf(Settings) != TextScaleOf(before)) Restyle(recolored);
  });
}

void SystemColorsChanged(const TSystemColors& Native) noexcept {
  Guarded([&] {
    const TSystemColors colors = SystemColors();
    SetNativeSystemColors(Native);
    if (WindowSystemConnected() && SystemColors() != colors) Restyle(true);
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
