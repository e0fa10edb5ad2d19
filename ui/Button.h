// SPDX-License-Identifier: MIT
// TButton: a push button. The click rule lives here once, as a small state machine fed with the
// window system's input; a native button that has its own rule calls Click directly. Where the
// window system has no native button, the core paints it (Paint).
#pragma once

#include "ui/Control.h"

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
  void Click() override;

  // Applies one input event. A click is a press inside and a release inside, Space released
  // after it was pressed, or Return. The handler runs last: nothing of the button is touched
  // after it, since it may destroy the form.
  void HandleInput(const TButtonInput& Input);

  // Drawn sunken.
  bool Down() const { return (FMousePressed && FMouseInside) || FSpacePressed; }
  bool Focused() const;

  bool SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) override;

  void PointerInput(TPointerAction Action, int X, int Y) override;
  void KeyInput(TKey Key, bool Pressed) override;
  void CancelInput() override;
  // A classic raised button, sunken while Down, its caption centred, a dotted focus rectangle.
  void Paint(TPainter& Painter) override;

 protected:
  TNativeWindow* CreateWindowHandle(TNativeWindow* ParentWindow) override;

 private:
  bool FMousePressed = false;
  bool FMouseInside = false;
  bool FSpacePressed = false;
};
