// The headless backend.
#include "ui/headless/Headless.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "ui/Application.h"
#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"

namespace {

struct TState {
  bool Connected = false;
  bool QuitRequested = false;
  bool CountOnly = false;
  int Dpi = 96;
  std::string ExecutablePath = "/usr/bin/midline";
  std::optional<std::string> InitializeFailure;
  std::optional<std::size_t> WritesBeforeFailure;
  std::map<std::string, std::optional<std::string>, std::less<>> Resources;
  std::vector<headless::TErrorBox> ErrorBoxes;
  std::deque<std::function<void()>> Queue;
};

TState& State() {
  static TState state;
  return state;
}

}  // namespace

namespace backend {

void Initialize() {
  if (auto failure = std::exchange(State().InitializeFailure, std::nullopt))
    throw EOutOfResources(*failure);
  State().Connected = true;
  State().QuitRequested = false;
}

bool Connected() {
  return State().Connected;
}

void Finalize() {
  State().Connected = false;
}

Window* CreateForm(TForm& Form) {
  auto* w = new Window;
  w->Control = &Form;
  w->ClientWidth = Form.Width;
  w->ClientHeight = Form.Height;
  w->Background = ColorToRGB(Form.Color);
  w->Picture.assign(static_cast<std::size_t>(w->ClientWidth) * w->ClientHeight, w->Background);
  return w;
}

Window* CreateButton(Window* Parent, TButton& Button) {
  auto* w = new Window;
  w->Control = &Button;
  w->Parent = Parent;
  return w;
}

void DestroyWindow(Window* W) {
  delete W;
}
void ShowForm(Window* W) {
  W->Shown = true;
}
void HideForm(Window* W) {
  W->Shown = false;
}
void Invalidate(Window* W) {
  ++W->Invalidations;
}

void SetPixel(Window* W, int X, int Y, TRGB Color) {
  if (auto& left = State().WritesBeforeFailure; left && (*left)-- == 0) {
    left.reset();
    throw EOutOfResources("Error creating window device context");
  }
  ++W->WriteCount;
  if (State().CountOnly) return;
  W->Writes.push_back({X, Y, Color});
  if (X >= 0 && Y >= 0 && X < W->ClientWidth && Y < W->ClientHeight)
    W->Picture[static_cast<std::size_t>(Y) * W->ClientWidth + X] = Color;
}

void RunLoop() {
  auto& s = State();
  while (!s.QuitRequested && !s.Queue.empty()) {
    auto action = std::move(s.Queue.front());
    s.Queue.pop_front();
    action();
  }
}

void Quit() {
  State().QuitRequested = true;
}

void ShowError(Window*, const std::string& Caption, const std::string& Message) {
  State().ErrorBoxes.push_back({Caption, Message});
}

std::string_view Resource(std::string_view Name) {
  auto& resources = State().Resources;
  if (auto it = resources.find(Name); it != resources.end()) {
    if (it->second) return *it->second;
  } else if (auto embedded = FindEmbeddedResource(Name)) {
    return *embedded;
  }
  throw EResNotFound("Resource " + std::string(Name) + " not found");
}

std::string ExecutablePath() {
  return State().ExecutablePath;
}
int ScreenPixelsPerInch() {
  return State().Dpi;
}

// A face whose line is 13/11 of its character height, as the classic sans at 11 pixels.
int TextHeight(const TFont& Font) {
  return (std::abs(Font.Height) * 13 + 5) / 11;
}

TRGB SystemColor(int Index) {
  return ClassicSystemColor(Index);
}

}  // namespace backend

namespace headless {

void Reset() {
  State() = TState{};
}

void SetResource(const std::string& Name, std::string Bytes) {
  State().Resources[Name] = std::move(Bytes);
}
void RemoveResource(const std::string& Name) {
  State().Resources[Name] = std::nullopt;
}
void SetExecutablePath(std::string Path) {
  State().ExecutablePath = std::move(Path);
}
void SetPixelsPerInch(int Dpi) {
  State().Dpi = Dpi;
}
void FailInitialize(std::string Message) {
  State().InitializeFailure = std::move(Message);
}
void SetCountOnly(bool CountOnly) {
  State().CountOnly = CountOnly;
}
void FailPixelWriteAfter(std::size_t Count) {
  State().WritesBeforeFailure = Count;
}

backend::Window& WindowOf(const TControl& Control) {
  if (!Control.Handle()) throw EInvalidOperation("control " + Control.Name + " has no window");
  return *Control.Handle();
}

const std::vector<TErrorBox>& ErrorBoxes() {
  return State().ErrorBoxes;
}

void Input(TButton& Button, TButtonInput Event) {
  Application->Dispatch([&] { Button.HandleInput(Event); });
}

void Click(TButton& Button) {
  Input(Button, {TButtonInput::MouseDown});
  Input(Button, {TButtonInput::MouseUp});
}

void Repaint(TForm& Form) {
  backend::Window& w = WindowOf(Form);
  std::fill(w.Picture.begin(), w.Picture.end(), w.Background);
}

void RequestClose(TForm& Form) {
  Application->Dispatch([&] { Form.Close(); });
}

void Post(std::function<void()> Action) {
  State().Queue.push_back(std::move(Action));
}

}  // namespace headless
