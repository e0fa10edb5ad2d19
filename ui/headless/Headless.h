// The headless backend: no window system. It records what a window would have shown and lets
// tests act as the user and the window system would.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ui/Backend.h"
#include "ui/Button.h"
#include "ui/Form.h"

struct backend::Window {
  TControl* Control = nullptr;
  Window* Parent = nullptr;
  bool Shown = false;
  int Invalidations = 0;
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

namespace headless {

struct TErrorBox {
  std::string Caption;
  std::string Message;
};

// Back to a fresh window system: no overrides, no boxes, nothing queued.
void Reset();

// Window-system settings a test may change.
void SetResource(const std::string& Name, std::string Bytes);
void RemoveResource(const std::string& Name);
void SetExecutablePath(std::string Path);
void SetPixelsPerInch(int Dpi);
// The next Initialize fails with this message, as with no display.
void FailInitialize(std::string Message);
// Count pixel writes only, keeping neither the list nor the picture.
void SetCountOnly(bool CountOnly);
// After Count more successful pixel writes the next one fails once, as when the window's device
// context cannot be had.
void FailPixelWriteAfter(std::size_t Count);

backend::Window& WindowOf(const TControl& Control);
const std::vector<TErrorBox>& ErrorBoxes();

// The user and the window system; each is dispatched as a real event would be.
void Input(TButton& Button, TButtonInput Event);
void Click(TButton& Button);
// Erases the form's whole client area to its background, as after it was covered.
void Repaint(TForm& Form);
void RequestClose(TForm& Form);

// Queues an action for the event loop; the loop returns once the queue is empty or on Quit.
void Post(std::function<void()> Action);

}  // namespace headless
