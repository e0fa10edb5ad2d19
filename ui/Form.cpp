// SPDX-License-Identifier: MIT
// TForm: its window, its controls, its stored properties and its rescaling.
#include "ui/Form.h"

#include <algorithm>
#include <cmath>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/DesktopSettings.h"
#include "ui/Exception.h"
#include "ui/LayoutReader.h"
#include "ui/WindowSystem.h"

namespace {

// Keeps a form's state, its native windows and the application's observer in step, and rescales
// its layout between screen densities. Windows are created on the first show, the form's before
// its controls', and released in the opposite order. The observer hears of changes of visibility,
// activation and focus, not of repeated calls; it is null without an Application, so each use
// tests for it. Rescaling starts from the layout kept at the first rescale, whose controls are
// matched to the form's by index.
TFormObserver* Observer() {
  return Application ? Application->FormObserver() : nullptr;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TControl(AOwner) {}

TForm::~TForm() {
  // The observer is told first, while the form still has its controls and window.
  if (FVisible)
    if (TFormObserver* o = Observer()) o->FormHidden(*this);
  // Controls' windows live inside the form's: release them first, and detach the controls,
  // which the owner chain destroys after this form's members are gone.
  for (TControl* c : FControls) {
    c->DestroyHandle();
    c->Parent = nullptr;
  }
  // Set directly, not through SetFocus, so the observer gets no FocusChanged from a form being
  // destroyed.
  ActiveControl = nullptr;
  DestroyHandle();
  if (Application) Application->FormDestroying(*this);
}

// Creates no window: a control added to a form already on screen gets one at the next
// CreateHandle.
void TForm::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  Control->Parent = this;
}

void TForm::RemoveControl(TControl* Control) {
  std::erase(FControls, Control);
  // Keeps ActiveControl from pointing at a control that has left the form.
  if (ActiveControl == Control) ActiveControl = nullptr;
}

// The button with the lowest TabOrder takes the focus, and on a tie the one inserted first, since
// the comparison is strict. With no button the focus is cleared.
void TForm::SelectFirst() {
  TButton* first = nullptr;
  for (TControl* c : FControls)
    if (auto* b = dynamic_cast<TButton*>(c); b && (!first || b->TabOrder < first->TabOrder))
      first = b;
  SetFocus(first);
}

void TForm::SetFocus(TControl* Control) {
  if (ActiveControl == Control) return;
  // Stored before the observer is called, so that it finds the new focus in the form.
  ActiveControl = Control;
  if (TFormObserver* o = Observer()) o->FocusChanged(*this, Control);
}

TNativeWindow* TForm::CreateWindowHandle(TNativeWindow*) {
  return WindowSystem().CreateForm(*this);
}

// Can be called again at will: it fills in only the windows that are missing. The form's comes
// first because the controls' are created inside it.
void TForm::CreateHandle() {
  if (!FHandle) FHandle = CreateWindowHandle(nullptr);
  for (TControl* c : FControls)
    if (!c->FHandle) c->FHandle = c->CreateWindowHandle(FHandle);
}

void TForm::Show() {
  CreateHandle();
  WindowSystem().ShowForm(*FHandle);
  // Read before FVisible is set, so a second Show reaches the window system again but not the
  // observer.
  const bool shown = !FVisible;
  FVisible = true;
  if (TFormObserver* o = Observer(); o && shown) o->FormShown(*this);
}

void TForm::Hide() {
  if (FHandle) WindowSystem().HideForm(*FHandle);
  const bool hidden = FVisible;
  FVisible = false;
  // Cleared without SetActive, so hiding raises FormHidden but no FormActivated.
  FActive = false;
  if (TFormObserver* o = Observer(); o && hidden) o->FormHidden(*this);
}

void TForm::SetActive(bool Active) {
  if (FActive == Active) return;
  FActive = Active;
  if (TFormObserver* o = Observer()) o->FormActivated(*this, Active);
}

// Hides the form and destroys nothing, so it can be shown again; closing the main form also ends
// the program.
void TForm::Close() {
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
}

TDensityLayout TForm::CurrentLayout() const {
  TDensityLayout layout{PixelsPerInch, TextHeight, FFont.Height, {Left, Top, Width, Height}, {}};
  // The order is that of FControls, which ScaleForDensity relies on to hand the results back.
  for (const TControl* c : FControls)
    layout.Controls.push_back({c->Left, c->Top, c->Width, c->Height});
  return layout;
}

// Works out a layout without changing the form. Bounds, where given, replace the form's place and
// size after scaling, while the controls still scale by the text height.
TDensityLayout TForm::LayoutAtDensity(const TDensityLayout& Loaded, int ScreenPixelsPerInch,
                                      const std::optional<TRect>& Bounds) const {
  TDensityTarget target;
  target.PixelsPerInch = ScreenPixelsPerInch;
  // The text scale multiplies the density for the font alone: 96 at a scale of 1.25 gives 120.
  target.FontPixelsPerInch =
      static_cast<int>(std::lround(ScreenPixelsPerInch * TextScaleOf(DesktopSettings())));
  // Measures a copy of the form's font, with its height taken from the loaded layout and not from
  // the current, perhaps already scaled, one.
  const auto textHeightAt = [&](int PixelsPerInch) {
    TFont font;
    font.Assign(FFont);
    font.Height = ScaledFontHeight(Loaded, PixelsPerInch);
    return WindowSystem().FontMetrics(font).LineHeight();
  };
  // At the loaded density the window system is not even asked: nothing is measured.
  if (FontDensity(target) != Loaded.PixelsPerInch) {
    TWindowSystem& ws = WindowSystem();
    target.TextHeight = textHeightAt(FontDensity(target));
    target.ScaleFormSize = !ws.ScalesFormSize();
    // At the loaded density the layout's own text height: there the form is the loaded size,
    // and a text scale grows it as the same density does where the form is in device pixels.
    if (!target.ScaleFormSize && FontDensity(target) != ScreenPixelsPerInch)
      target.ScreenTextHeight = ScreenPixelsPerInch == Loaded.PixelsPerInch
                                    ? Loaded.TextHeight
                                    : textHeightAt(ScreenPixelsPerInch);
    // Given Bounds already fix the form's place, so no work area is set and FitLayout goes
    // straight to ScaleLayout.
    if (target.ScaleFormSize && !Bounds) target.WorkArea = ws.WorkArea();
  }
  TDensityLayout next = FitLayout(Loaded, target, textHeightAt);
  if (Bounds)
    next.Form = {std::clamp(Bounds->Left, kMinPosition, kMaxPosition),
                 std::clamp(Bounds->Top, kMinPosition, kMaxPosition),
                 std::clamp(Bounds->Width, 0, kMaxSize), std::clamp(Bounds->Height, 0, kMaxSize)};
  return next;
}

bool TForm::ScaleForDensity(int ScreenPixelsPerInch, const std::optional<TRect>& Bounds) {
  if (ScreenPixelsPerInch <= 0) return false;
  const TDensityLayout now = CurrentLayout();
  // Kept once, before anything is changed. Later calls scale from it, so rounding does not build
  // up and going from 96 to 120 and back restores the sizes.
  if (!FLoaded) FLoaded = now;
  const TDensityLayout next = LayoutAtDensity(*FLoaded, ScreenPixelsPerInch, Bounds);
  if (next == now) return false;
  PixelsPerInch = next.PixelsPerInch;
  TextHeight = next.TextHeight;
  FFont.Height = next.FontHeight;
  Left = next.Form.Left, Top = next.Form.Top, Width = next.Form.Width, Height = next.Form.Height;
  // The controls are those loaded: a control added since keeps its own place.
  for (std::size_t i = 0; i < FControls.size() && i < next.Controls.size(); ++i) {
    TControl& c = *FControls[i];
    const TRect& r = next.Controls[i];
    c.Left = r.Left, c.Top = r.Top, c.Width = r.Width, c.Height = r.Height;
  }
  return true;
}

std::optional<TSize> TForm::SizeAtDensity(int ScreenPixelsPerInch) const {
  if (ScreenPixelsPerInch <= 0) return std::nullopt;
  // Not yet rescaled: the layout as it stands is the one ScaleForDensity would keep as loaded.
  const TDensityLayout next =
      LayoutAtDensity(FLoaded ? *FLoaded : CurrentLayout(), ScreenPixelsPerInch, std::nullopt);
  return TSize{next.Form.Width, next.Form.Height};
}

bool TForm::SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) {
  if (Name == "Color") {
    Color = Reader.Color(Value);
  } else if (Name == "OldCreateOrder") {
    OldCreateOrder = Reader.Boolean(Value);
  } else if (Name == "PixelsPerInch") {
    // The lower bound is 1 because rescaling divides by the loaded density and text height.
    PixelsPerInch = Reader.Integer(Value, 1, kMaxSize);
  } else if (Name == "TextHeight") {
    TextHeight = Reader.Integer(Value, 1, kMaxSize);
  } else if (Name.starts_with("Font.")) {
    // Drops the five characters of "Font.", so "Font.Height" arrives as "Height".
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
    // Both signs are allowed: negative is a character height, positive a cell height.
    FFont.Height = Reader.Integer(Value, -kMaxSize, kMaxSize);
  } else if (Name == "Name") {
    FFont.Name = Reader.String(Value);
    if (FFont.Name.empty()) throw EReadError("a font name must not be empty");
  } else if (Name == "Style") {
    FFont.Style = Reader.FontStyles(Value);
  } else {
    // Unlike in SetProperty, an unknown name is not passed on to TControl.
    return false;
  }
  return true;
}
