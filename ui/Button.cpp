// TButton: the click rule.
#include "ui/Button.h"

#include "ui/Form.h"
#include "ui/LayoutReader.h"

void TButton::Click() {
  if (OnClick) OnClick(this);
}

bool TButton::Focused() const {
  return Parent && Parent->ActiveControl == this;
}

backend::Window* TButton::CreateWindowHandle(backend::Window* ParentWindow) {
  return backend::CreateButton(ParentWindow, *this);
}

void TButton::HandleInput(const TButtonInput& Input) {
  const bool wasDown = Down();
  bool click = false;
  switch (Input.Kind) {
    case TButtonInput::MouseDown:
      if (!Input.Inside) break;
      FMousePressed = FMouseInside = true;
      if (Parent) Parent->ActiveControl = this;
      break;
    case TButtonInput::MouseMove:
      if (FMousePressed) FMouseInside = Input.Inside;
      break;
    case TButtonInput::MouseUp:
      click = FMousePressed && Input.Inside;
      FMousePressed = FMouseInside = false;
      break;
    case TButtonInput::KeyDown:
      if (Input.Key == TKey::Space) FSpacePressed = true;
      if (Input.Key == TKey::Return) click = !FMousePressed && !FSpacePressed;
      if (Input.Key == TKey::Escape) FSpacePressed = FMousePressed = FMouseInside = false;
      break;
    case TButtonInput::KeyUp:
      if (Input.Key != TKey::Space || !FSpacePressed) break;
      FSpacePressed = false;
      click = !FMousePressed;
      break;
    case TButtonInput::Cancel:
      FSpacePressed = FMousePressed = FMouseInside = false;
      break;
  }
  if (Down() != wasDown && FHandle) backend::Invalidate(FHandle);
  if (click) Click();  // last: the handler may destroy this button
}

bool TButton::SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) {
  if (Name == "TabOrder") {
    TabOrder = Reader.Integer(Value, 0, kMaxSize);
  } else if (Name == "OnClick") {
    OnClick = Reader.Method(Value);
  } else {
    return TControl::SetProperty(Name, Value, Reader);
  }
  return true;
}
