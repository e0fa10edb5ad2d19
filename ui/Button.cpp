// SPDX-License-Identifier: MIT
// TButton: the click rule, and its picture where the core paints it.
#include "ui/Button.h"

#include <algorithm>

#include "ui/Bevel.h"
#include "ui/Form.h"
#include "ui/LayoutReader.h"
#include "ui/Painter.h"
#include "ui/WindowSystem.h"

namespace {

// Turns pointer and key input into clicks and paints the button. PointerInput, KeyInput and
// CancelInput wrap their event as a TButtonInput for HandleInput, which alone changes the press
// flags; Down derives the sunken look from them, and Paint reads it. The comma expression here
// registers the factory during static initialisation, and its true merely gives the constant a
// value.
[[maybe_unused]] const bool kRegistered =
    (RegisterControlClass("TButton",
                          [](TComponent* Owner) -> TControl* { return new TButton(Owner); }),
     true);

constexpr int kBevelWidth = 2;

void Fill(TPainter& P, TColor Color, int Left, int Top, int Width, int Height) {
  if (Width > 0 && Height > 0) P.FillRect({Left, Top, Width, Height}, ColorToRGB(Color));
}

// Every other pixel of the rectangle's outline, in a checkerboard phase.
void DrawFocusRect(TPainter& P, int Left, int Top, int Width, int Height) {
  if (Width <= 0 || Height <= 0) return;
  const TRGB color = ColorToRGB(clBtnText);
  auto dot = [&](int X, int Y) {
    // The phase hangs on the coordinates, not on the start of each edge, so the pattern runs on
    // round the corners: from (3,3) it sets (5,3) and (3,5) and skips (4,3).
    if ((X + Y) % 2 == 0) P.SetPixel(X, Y, color);
  };
  const int right = Left + Width - 1, bottom = Top + Height - 1;
  for (int x = Left; x <= right; ++x) dot(x, Top), dot(x, bottom);
  for (int y = Top + 1; y < bottom; ++y) dot(Left, y), dot(right, y);
}

// A button without a parent gets a default font, built once at first use.
const TFont& FontOf(const TButton& Button) {
  static const TFont kDefault;
  return Button.Parent ? *Button.Parent->Font() : kDefault;
}

}  // namespace

void TButton::Click() {
  if (OnClick) OnClick(this);
}

bool TButton::Focused() const {
  return Parent && Parent->ActiveControl == this;
}

TNativeWindow* TButton::CreateWindowHandle(TNativeWindow* ParentWindow) {
  TWindowSystem& ws = WindowSystem();
  ws.FontMetrics(FontOf(*this));  // a font that cannot be had stops start-up here, not at a paint
  return ws.CreateControl(*ParentWindow, *this, TControlKind::PushButton);
}

void TButton::HandleInput(const TButtonInput& Input) {
  // Taken before the flags change, so that a repaint is asked for only when the look differs:
  // Space pressed while the mouse already holds the button down causes none.
  const bool wasDown = Down();
  bool click = false;
  switch (Input.Kind) {
    case TButtonInput::MouseDown:
      if (!Input.Inside) break;
      FMousePressed = FMouseInside = true;
      if (Parent) Parent->SetFocus(this);
      break;
    case TButtonInput::MouseMove:
      // Dragging off raises the button but keeps the press, so dragging back sinks it again.
      if (FMousePressed) FMouseInside = Input.Inside;
      break;
    case TButtonInput::MouseUp:
      // Must be worked out before the next line clears the press.
      click = FMousePressed && Input.Inside;
      FMousePressed = FMouseInside = false;
      break;
    case TButtonInput::KeyDown:
      if (Input.Key == TKey::Space) FSpacePressed = true;
      if (Input.Key == TKey::Return) click = !FMousePressed && !FSpacePressed;
      // With the flags cleared, the release that follows finds no press and does not click.
      if (Input.Key == TKey::Escape) FSpacePressed = FMousePressed = FMouseInside = false;
      break;
    case TButtonInput::KeyUp:
      // A Space that went down elsewhere, before the focus came here, does not click on its
      // release.
      if (Input.Key != TKey::Space || !FSpacePressed) break;
      FSpacePressed = false;
      // While the mouse also holds the button, its release decides the click instead.
      click = !FMousePressed;
      break;
    case TButtonInput::Cancel:
      FSpacePressed = FMousePressed = FMouseInside = false;
      break;
  }
  if (Down() != wasDown && FHandle) WindowSystem().Invalidate(*FHandle);
  if (click) Click();  // last: the handler may destroy this button
}

void TButton::PointerInput(TPointerAction Action, int X, int Y) {
  // The lower limit of 1 matches Paint, so a button of size zero still has one pixel to hit.
  const bool inside = X >= 0 && Y >= 0 && X < std::max(1, Width) && Y < std::max(1, Height);
  switch (Action) {
    case TPointerAction::Press:
      HandleInput({TButtonInput::MouseDown, inside});
      break;
    case TPointerAction::Move:
      HandleInput({TButtonInput::MouseMove, inside});
      break;
    case TPointerAction::Release:
      HandleInput({TButtonInput::MouseUp, inside});
      break;
  }
}

void TButton::KeyInput(TKey Key, bool Pressed) {
  HandleInput({Pressed ? TButtonInput::KeyDown : TButtonInput::KeyUp, true, Key});
}

void TButton::CancelInput() {
  HandleInput({TButtonInput::Cancel});
}

void TButton::Paint(TPainter& Painter) {
  const int width = std::max(1, Width), height = std::max(1, Height);
  const bool down = Down();
  Fill(Painter, clBtnFace, 0, 0, width, height);
  DrawBevel(Painter, {0, 0, width, height}, down);

  const TFont& font = FontOf(*this);
  const TFontMetrics metrics = Painter.FontMetrics(font);
  const int shift = down ? 1 : 0;
  // Width 75 and text 31 wide give 22, or 23 when sunken: the caption moves with the bevel.
  const int textX = (width - Painter.TextWidth(font, Caption)) / 2 + shift;
  const int textY = (height - metrics.LineHeight()) / 2 + metrics.Ascent + shift;
  const TRect inside{kBevelWidth, kBevelWidth, std::max(0, width - 2 * kBevelWidth),
                     std::max(0, height - 2 * kBevelWidth)};
  Painter.DrawText(font, textX, textY, Caption, ColorToRGB(clBtnText), inside);

  // Leaves one pixel of face between bevel and dots; at width 75 they span x 3 to 71.
  constexpr int kFocusInset = kBevelWidth + 1;
  if (Focused())
    DrawFocusRect(Painter, kFocusInset, kFocusInset, width - 2 * kFocusInset,
                  height - 2 * kFocusInset);
}

bool TButton::SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) {
  if (Name == "TabOrder") {
    TabOrder = Reader.Integer(Value, 0, kMaxSize);
  } else if (Name == "OnClick") {
    OnClick = Reader.Method(Value);
  } else {
    // The base class's false marks a name neither class knows.
    return TControl::SetProperty(Name, Value, Reader);
  }
  return true;
}
