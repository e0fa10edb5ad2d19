// TControl: a component with a place on the screen, a caption and, once created, a native window.
#pragma once

#include <string>

#include "ui/Backend.h"
#include "ui/Component.h"

class TForm;
class TReader;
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

  backend::Window* Handle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != nullptr; }
  void DestroyHandle();

  // Sets a stored property; false if the class has none of that name.
  virtual bool SetProperty(const std::string& Name, const TValue& Value, TReader& Reader);

 protected:
  friend class TForm;
  // Creates this control's native window inside its form's window.
  virtual backend::Window* CreateWindowHandle(backend::Window* ParentWindow) = 0;

  backend::Window* FHandle = nullptr;
};
