// TForm: its window, its controls, its stored properties and its rescaling.
#include "ui/Form.h"

#include <algorithm>
#include <cstdint>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Exception.h"
#include "ui/LayoutReader.h"
#include "ui/WindowSystem.h"

namespace {

// Value * Numerator / Denominator rounded to nearest, clamped to [Min, Max]; 64-bit inside, so
// no overflow for any int inputs.
int ScaleClamped(int Value, int Numerator, int Denominator, int Min, int Max) {
  const std::int64_t product = std::int64_t{Value} * Numerator;
  const std::int64_t half = Denominator / 2;
  const std::int64_t q = (product >= 0 ? product + half : product - half) / Denominator;
  return static_cast<int>(std::clamp<std::int64_t>(q, Min, Max));
}

TFormObserver* Observer() {
  return Application ? Application->FormObserver() : nullptr;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TControl(AOwner) {}

TForm::~TForm() {
  if (FVisible)
    if (TFormObserver* o = Observer()) o->FormHidden(*this);
  // Controls' windows live inside the form's: release them first, and detach the controls,
  // which the owner chain destroys after this form's members are gone.
  for (TControl* c : FControls) {
    c->DestroyHandle();
    c->Parent = nullptr;
  }
  ActiveControl = nullptr;
  DestroyHandle();
  if (Application) Application->FormDestroying(*this);
}

void TForm::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  Control->Parent = this;
}

void TForm::RemoveControl(TControl* Control) {
  std::erase(FControls, Control);
  if (ActiveControl == Control) ActiveControl = nullptr;
}

void TForm::SelectFirst() {
  TButton* first = nullptr;
  for (TControl* c : FControls)
    if (auto* b = dynamic_cast<TButton*>(c); b && (!first || b->TabOrder < first->TabOrder))
      first = b;
  SetFocus(first);
}

void TForm::SetFocus(TControl* Control) {
  if (ActiveControl == Control) return;
  ActiveControl = Control;
  if (TFormObserver* o = Observer()) o->FocusChanged(*this, Control);
}

TNativeWindow* TForm::CreateWindowHandle(TNativeWindow*) {
  return WindowSystem().CreateForm(*this);
}

void TForm::CreateHandle() {
  if (!FHandle) FHandle = CreateWindowHandle(nullptr);
  for (TControl* c : FControls)
    if (!c->FHandle) c->FHandle = c->CreateWindowHandle(FHandle);
}

void TForm::Show() {
  CreateHandle();
  WindowSystem().ShowForm(*FHandle);
  const bool shown = !FVisible;
  FVisible = true;
  if (TFormObserver* o = Observer(); o && shown) o->FormShown(*this);
}

void TForm::Hide() {
  if (FHandle) WindowSystem().HideForm(*FHandle);
  const bool hidden = FVisible;
  FVisible = false;
  FActive = false;
  if (TFormObserver* o = Observer(); o && hidden) o->FormHidden(*this);
}

void TForm::SetActive(bool Active) {
  if (FActive == Active) return;
  FActive = Active;
  if (TFormObserver* o = Observer()) o->FormActivated(*this, Active);
}

void TForm::Close() {
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::ScaleForDensity(int ScreenPixelsPerInch) {
  if (ScreenPixelsPerInch <= 0 || PixelsPerInch <= 0 || ScreenPixelsPerInch == PixelsPerInch)
    return;
  FFont.Height =
      ScaleClamped(FFont.Height, ScreenPixelsPerInch, PixelsPerInch, -kMaxSize, kMaxSize);
  PixelsPerInch = ScreenPixelsPerInch;
  const int measured = WindowSystem().FontMetrics(FFont).LineHeight();
  if (measured <= 0 || TextHeight <= 0 || measured == TextHeight) return;
  for (TControl* c : FControls) {
    c->Left = ScaleClamped(c->Left, measured, TextHeight, kMinPosition, kMaxPosition);
    c->Top = ScaleClamped(c->Top, measured, TextHeight, kMinPosition, kMaxPosition);
    c->Width = ScaleClamped(c->Width, measured, TextHeight, 0, kMaxSize);
    c->Height = ScaleClamped(c->Height, measured, TextHeight, 0, kMaxSize);
  }
  TextHeight = measured;
}

bool TForm::SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) {
  if (Name == "Color") {
    Color = Reader.Color(Value);
  } else if (Name == "OldCreateOrder") {
    OldCreateOrder = Reader.Boolean(Value);
  } else if (Name == "PixelsPerInch") {
    PixelsPerInch = Reader.Integer(Value, 1, kMaxSize);
  } else if (Name == "TextHeight") {
    TextHeight = Reader.Integer(Value, 1, kMaxSize);
  } else if (Name.starts_with("Font.")) {
    return SetFontProperty(Name.substr(5), Value, Reader);
  } else {
    return TControl::SetProperty(Name, Value, Reader);
  }
  return true;
}

bool TForm::SetFontProperty(const std::string& Name, const TValue& Value, TReader& Reader) {
  if (Name == "Charset") {
    FFont.Charset = static_cast<TFontCharset>(Reader.Charset(Value));
  } else if (Name == "Color") {
    FFont.Color = Reader.Color(Value);
  } else if (Name == "Height") {
    FFont.Height = Reader.Integer(Value, -kMaxSize, kMaxSize);
  } else if (Name == "Name") {
    FFont.Name = Reader.String(Value);
    if (FFont.Name.empty()) throw EReadError("a font name must not be empty");
  } else if (Name == "Style") {
    FFont.Style = Reader.FontStyles(Value);
  } else {
    return false;
  }
  return true;
}
