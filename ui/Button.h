// TButton: a push button. The click rule lives here once, as a small state machine fed with the
// window system's input; a native button that has its own rule calls Click directly.
#pragma once

#include <functional>

#include "ui/Control.h"

using TNotifyEvent = std::function<void(TObject* Sender)>;

#include "ui/Input.h"

struct TButtonInput {
  enum TKind {
    MouseDown,  // left button pressed; Inside tells whether over the button
    MouseMove,  // pointer moved while a mouse button is held
    MouseUp,    // left button released
    KeyDown,
    KeyUp,
    Cancel,  // capture or focus lost: forget any press in progress
  };
  TKind Kind;
  bool Inside = true;
  TKey Key = TKey::Other;
};

class TButton : public TControl {
 public:
  using TControl::TControl;

  int TabOrder = 0;
  TNotifyEvent OnClick;

  // Raises OnClick.
  virtual void Click();

  // Applies one input event. A click is a press inside and a release inside, Space released
  // after it was pressed, or Return. The handler runs last: nothing of the button is touched
  // after it, since it may destroy the form.
  void HandleInput(const TButtonInput& Input);

  // Drawn sunken.
  bool Down() const { return (FMousePressed && FMouseInside) || FSpacePressed; }
  bool Focused() const;

  bool SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) override;

 protected:
  backend::Window* CreateWindowHandle(backend::Window* ParentWindow) override;

 private:
  bool FMousePressed = false;
  bool FMouseInside = false;
  bool FSpacePressed = false;
};
