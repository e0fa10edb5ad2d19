// SPDX-License-Identifier: MIT
// TControl: a component with a place on the screen, a caption and, once created, a native window.
#pragma once

#include <string>

#include "ui/Component.h"
#include "ui/Input.h"

class TForm;
class TPainter;
class TReader;
struct TNativeWindow;
struct TValue;

class TControl : public TComponent {
 public:
  using TComponent::TComponent;
  ~TControl() override;

  // Position relative to the parent (the screen for a form), and outer size, in pixels.
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  std::string Caption;

  TForm* Parent = nullptr;

  TNativeWindow* Handle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  void DestroyHandle();

  // Sets a stored property; false if the class has none of that name.
  virtual bool SetProperty(const std::string& Name, const TValue& Value, TReader& Reader);

  // What the window system reports, through ui/WindowEvents.h; a plain control takes no input.
  // Pointer positions are in the control's own pixels.
  virtual void PointerInput(TPointerAction, int /*X*/, int /*Y*/) {}
  virtual void KeyInput(TKey, bool /*Pressed*/) {}
  // Capture or focus lost: forget any press in progress.
  virtual void CancelInput() {}
  // Raises the control's click, where it has one.
  virtual void Click() {}
  // Paints all of the control, where the core draws it rather than the window system.
  virtual void Paint(TPainter&) {}

 protected:
  friend class TForm;
  // Creates this control's native window inside its form's window.
  virtual TNativeWindow* CreateWindowHandle(TNativeWindow* ParentWindow) = 0;

  TNativeWindow* FHandle = nullptr;
};
