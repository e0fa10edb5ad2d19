// SPDX-License-Identifier: MIT
// TForm: a top-level window with a client-area canvas and child controls.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Control.h"
#include "ui/Density.h"
#include "ui/Font.h"

class TButton;
struct TFormClass;

class TForm : public TControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  TColor Color = clBtnFace;
  bool OldCreateOrder = false;
  // The screen density and text height the form is laid out for now; as loaded, those the layout
  // was made at. See ScaleForDensity.
  int PixelsPerInch = 96;
  int TextHeight = 13;

  TFont* Font() { return &FFont; }
  const TFont* Font() const { return &FFont; }
  TCanvas* Canvas() { return &FCanvas; }

  // Child controls in creation order, and the one with the keyboard focus.
  const std::vector<TControl*>& Controls() const { return FControls; }
  TControl* ActiveControl = nullptr;
  // Gives the focus to the control first in tab order.
  void SelectFirst();
  // Gives the focus within the form to Control (may be null); the form observer hears of it.
  void SetFocus(TControl* Control);

  bool Visible() const { return FVisible; }
  // Whether the form has the keyboard; the window system tells.
  bool Active() const { return FActive; }
  void SetActive(bool Active);
  // Creates the native window and those of the controls; nothing shows yet.
  void CreateHandle();
  void Show();
  void Hide();
  // Hides the form; closing the main form ends the application.
  void Close();

  // A key the form acts on itself, before its focused control sees it; true if it did.
  virtual bool ShortcutKey(TKey /*Key*/, bool /*Pressed*/) { return false; }

  // The fields and handlers the stored layout may name; a plain form has none.
  virtual const TFormClass* ClassInfo() const { return nullptr; }

  // Lays the form out for a screen density by the rule of ui/Density.h, from the layout as
  // loaded (the first call keeps the layout as it stands then as that): the font by the ratio of
  // the densities, the controls and, where the window system measures it in device pixels, the
  // form's size by the ratio of the font's measured text height to the loaded TextHeight, a form
  // too large held to the work area. Bounds, where the window system gives them, are the form's
  // place and outer size instead. Returns whether anything changed; the caller has the window
  // system apply it (events::DensityChanged).
  bool ScaleForDensity(int ScreenPixelsPerInch, const std::optional<TRect>& Bounds = std::nullopt);
  // The outer size ScaleForDensity(ScreenPixelsPerInch) would give the form, work-area hold and
  // all, with nothing applied or kept: for a window system that asks before it moves the form
  // (events::FormSizeAtDensity). Nullopt where that is no density.
  std::optional<TSize> SizeAtDensity(int ScreenPixelsPerInch) const;

  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);

  bool SetProperty(const std::string& Name, const TValue& Value, TReader& Reader) override;

 protected:
  TNativeWindow* CreateWindowHandle(TNativeWindow* ParentWindow) override;

 private:
  bool SetFontProperty(const std::string& Name, const TValue& Value, TReader& Reader);
  TDensityLayout CurrentLayout() const;
  // What ScaleForDensity applies and SizeAtDensity tells, computed in one place so the two never
  // differ.
  TDensityLayout LayoutAtDensity(const TDensityLayout& Loaded, int ScreenPixelsPerInch,
                                 const std::optional<TRect>& Bounds) const;

  std::optional<TDensityLayout> FLoaded;

  TFont FFont;
  TCanvas FCanvas{*this};
  std::vector<TControl*> FControls;
  bool FVisible = false;
  bool FActive = false;
};
