// SPDX-License-Identifier: MIT
// The headless backend: no window system. It records what a window would have shown and lets
// tests act as the user and the window system would.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Frame.h"
#include "ui/WindowSystem.h"

namespace headless {

struct TWindow : TNativeWindow {
  TControl* Control = nullptr;
  TForm* Form = nullptr;  // forms and dialogs: the same, as the core handed it over
  TWindow* Parent = nullptr;
  bool Shown = false;
  int Invalidations = 0;
  int Rescalings = 0;  // forms: how often the density rule's result was applied
  // Forms only: the client area, as large as the form, and every pixel write in order.
  int ClientWidth = 0;
  int ClientHeight = 0;
  TRGB Background = 0;
  std::vector<TRGB> Picture;
  struct TWrite {
    int X, Y;
    TRGB Color;
    bool operator==(const TWrite&) const = default;
  };
  std::vector<TWrite> Writes;
  std::size_t WriteCount = 0;

  TRGB PixelAt(int X, int Y) const {
    return Picture[static_cast<std::size_t>(Y) * ClientWidth + X];
  }
};

// What a paint of a control drew: its pixels (button face where nothing was drawn), and each run
// of text with where it went.
struct TPainted {
  int Width = 0;
  int Height = 0;
  std::vector<TRGB> Pixels;
  struct TText {
    std::string Text;
    int X, Baseline;
    TRGB Color;
    TRect Clip;
    bool operator==(const TText&) const = default;
  };
  std::vector<TText> Texts;

  TRGB At(int X, int Y) const { return Pixels[static_cast<std::size_t>(Y) * Width + X]; }
};

struct TErrorBox {
  std::string Caption;
  std::string Message;
};

// Back to a fresh window system: disconnected, no overrides, no boxes, nothing queued.
void Reset();

// Window-system settings a test may change.
void SetResource(const std::string& Name, std::string Bytes);
void RemoveResource(const std::string& Name);
void SetExecutablePath(std::string Path);
void SetPixelsPerInch(int Dpi);
// The screen, which is also the work area (1280 x 1024 unless set).
void SetScreenSize(int Width, int Height);
// Whether the window system scales a form's own size itself, as Wayland's logical pixels do.
void SetScalesFormSize(bool Scales);
// The next Initialize fails with this message, as with no display.
void FailInitialize(std::string Message);
// Count pixel writes only, keeping neither the list nor the picture.
void SetCountOnly(bool CountOnly);
// After Count more successful pixel writes the next one fails once, as when the window's device
// context cannot be had.
void FailPixelWriteAfter(std::size_t Count);
// Show failures in the core's own message box, as the X11 backend does, instead of recording
// them (ErrorBoxes).
void UseCoreMessageBox(bool Use);

TWindow& WindowOf(const TControl& Control);
const std::vector<TErrorBox>& ErrorBoxes();
// The forms and dialogs shown now, oldest first.
std::vector<TForm*> ShownForms();

// The user and the window system; each goes through the core's entry points as a real event
// would.
void Input(TButton& Button, TButtonInput Event);
void Click(TButton& Button);
void Key(TForm& Form, TKey Key, bool Pressed);
// The window system reports a new density for the form, and maybe the bounds it asks for.
void ChangeDensity(TForm& Form, int Dpi, std::optional<TRect> Bounds = std::nullopt);
// Erases the form's whole client area to its background, as after it was covered.
void Repaint(TForm& Form);
void RequestClose(TForm& Form);
// Paints a control the core draws, as on an expose, into a fresh picture of its size.
TPainted Paint(TControl& Control);

// Paints a frame drawn by the core into a fresh picture of its outer size; what it leaves
// (the resize border) stays kUnpainted.
inline constexpr TRGB kUnpainted = 0xFF000000;
TPainted Paint(const TFrame& Frame, const TFont& Font, std::string_view Title);

// Queues an action for the event loop; the loop returns once the queue is empty or on Quit.
void Post(std::function<void()> Action);

// Text metrics of the headless "font": a line is 13/11 of the character height, as the classic
// sans at 11 pixels; every character advances by 6/11 of it.
TFontMetrics Metrics(const TFont& Font);
int Advance(const TFont& Font);

}  // namespace headless
