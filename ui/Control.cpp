// SPDX-License-Identifier: MIT
// TControl: the stored properties every control has.
#include "ui/Control.h"

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/LayoutReader.h"
#include "ui/WindowSystem.h"

TControl::~TControl() {
  // Input waiting for it would reach a control that is gone.
  if (Application) Application->InputQueue().Forget(*this);
  DestroyHandle();
  if (Parent) Parent->RemoveControl(this);
}

void TControl::DestroyHandle() {
  // Once the window system is gone, so are its windows.
  if (FHandle && WindowSystemConnected()) WindowSystem().DestroyWindow(FHandle);
  FHandle = nullptr;
}

bool TControl::SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) {
  if (Name == "Left") {
    Left = Reader.Integer(Value, kMinPosition, kMaxPosition);
  } else if (Name == "Top") {
    Top = Reader.Integer(Value, kMinPosition, kMaxPosition);
  } else if (Name == "Width") {
    Width = Reader.Integer(Value, 0, kMaxSize);
  } else if (Name == "Height") {
    Height = Reader.Integer(Value, 0, kMaxSize);
  } else if (Name == "Caption") {
    Caption = Reader.String(Value);
  } else {
    return false;
  }
  return true;
}
