// SPDX-License-Identifier: MIT
// The headless backend, and the headless build's platform: resources and the program's path
// that tests may replace.
#include "ui/headless/Headless.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/Frame.h"
#include "ui/Painter.h"
#include "ui/Platform.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/linux/LoopClients.h"

namespace headless {
namespace {

// Stands in for a desktop: windows are plain objects in memory, drawing lands in pixel arrays and
// lists, and the loop runs queued actions in place of user input. One shared state connects the
// two sides: the functions of the headless namespace set it up and read it back, while the window
// system and the platform functions answer from it. Input helpers and posted actions go through
// the core's event functions, and what the core does in return shows in the windows, pictures and
// error boxes kept here. Because that state outlives a window system, Reset is what brings it back
// to its defaults.
struct TState {
  bool QuitRequested = false;
  bool CountOnly = false;
  bool CoreMessageBox = false;
  int Dpi = 96;
  TSize Screen{1280, 1024};
  bool ScalesFormSize = false;
  std::string ExecutablePath = "/usr/bin/midline";
  std::optional<std::string> InitializeFailure;
  // Counts down once per pixel write; unset means that writes do not fail.
  std::optional<std::size_t> WritesBeforeFailure;
  // A name has three cases: absent falls through to the embedded resource, a string replaces it,
  // and nullopt hides it. The transparent comparison lets Resource look up a string_view without
  // building a string.
  std::map<std::string, std::optional<std::string>, std::less<>> Resources;
  std::vector<TErrorBox> ErrorBoxes;
  std::deque<std::function<void()>> Queue;
  std::vector<TWindow*> TopLevels;  // shown or not, oldest first
  linuxui::TLoopClients Clients;    // posted, waiting for the first frame, watched
};

// Built on first use. Reset assigns to this same object rather than making another, so a reference
// held across a callback, as in RunUntil, stays valid.
TState& State() {
  static TState state;
  return state;
}

// The unchecked cast holds because each window this backend hands out is made as a TWindow, in
// CreateControl or CreateTopLevel.
TWindow& OurWindow(TNativeWindow& W) {
  return static_cast<TWindow&>(W);
}

// Draws into a TPainted; text is recorded, not rasterised.
class TPicturePainter : public TPainter {
 public:
  explicit TPicturePainter(TPainted& Picture) : FPicture(Picture) {}
  TFontMetrics FontMetrics(const TFont& Font) override { return Metrics(Font); }
  // Counts code points, not bytes: with a font height of 11 the advance is 6, so a two-byte "é"
  // measures 6, not 12.
  int TextWidth(const TFont& Font, std::string_view Text) override {
    return Advance(Font) * static_cast<int>(DecodeUtf8(Text).size());
  }
  void FillRect(const TRect& R, TRGB Color) override {
    for (int y = R.Top; y < R.Top + R.Height; ++y)
      for (int x = R.Left; x < R.Left + R.Width; ++x) SetPixel(x, y, Color);
  }
  // Clips to the picture, which also lets FillRect pass rectangles that lie partly or wholly
  // outside.
  void SetPixel(int X, int Y, TRGB Color) override {
    if (X >= 0 && Y >= 0 && X < FPicture.Width && Y < FPicture.Height)
      FPicture.Pixels[static_cast<std::size_t>(Y) * FPicture.Width + X] = Color;
  }
  void DrawText(const TFont&, int X, int Baseline, std::string_view Text, TRGB Color,
                const TRect& Clip) override {
    FPicture.Texts.push_back({std::string(Text), X, Baseline, Color, Clip});
  }

 private:
  // Borrowed: the picture must outlive the painter.
  TPainted& FPicture;
};

class THeadless : public TWindowSystem {
 public:
  const char* Name() const override { return "headless"; }

  void Connect() override {
    // The exchange clears the message before throwing, so a requested failure hits one connection
    // and the next succeeds.
    if (auto failure = std::exchange(State().InitializeFailure, std::nullopt))
      throw EOutOfResources(*failure);
    // A quit left from an earlier run would otherwise end the next RunUntil before its first turn.
    State().QuitRequested = false;
  }
  void Disconnect() noexcept override {}

  TNativeWindow* CreateForm(TForm& Form) override { return CreateTopLevel(Form); }
  TNativeWindow* CreateDialog(TForm& Box, TForm*) override { return CreateTopLevel(Box); }
  // A control's window stays out of TopLevels and gets no Form, so it must not reach code that
  // reads Form, such as Rescaled.
  TNativeWindow* CreateControl(TNativeWindow& Parent, TControl& Control, TControlKind) override {
    auto* w = new TWindow;
    w->Control = &Control;
    w->Parent = &OurWindow(Parent);
    return w;
  }
  void DestroyWindow(TNativeWindow* W) noexcept override {
    // Removed from the list before deletion, so ShownForms never follows a dead pointer; for a
    // control's window this finds nothing.
    std::erase(State().TopLevels, W);
    delete W;
  }
  void ShowForm(TNativeWindow& W) override {
    OurWindow(W).Shown = true;
    // No frame is ever drawn, so showing a form counts as the first frame and releases what
    // AfterFirstFrame holds.
    State().Clients.FirstFrameShown();
  }
  void HideForm(TNativeWindow& W) override { OurWindow(W).Shown = false; }
  void Invalidate(TNativeWindow& W) override { ++OurWindow(W).Invalidations; }
  // The client area takes the form's new size and is erased; the controls are painted anew.
  void Rescaled(TNativeWindow& W) override {
    TWindow& w = OurWindow(W);
    ++w.Rescalings;
    w.Background = ColorToRGB(w.Form->Color);
    w.ClientWidth = w.Control->Width;
    w.ClientHeight = w.Control->Height;
    // Must change together with ClientWidth, since SetPixel finds a pixel by it: at width 300, X 5
    // and Y 2 give index 605.
    w.Picture.assign(static_cast<std::size_t>(w.ClientWidth) * w.ClientHeight, w.Background);
    for (TControl* c : w.Form->Controls())
      if (c->Handle()) ++OurWindow(*c->Handle()).Invalidations;
  }

  void SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) override {
    // With a count of 2, two writes pass and the third throws. The count is then unset, so later
    // writes pass again, and the failed write is not counted in WriteCount.
    if (auto& left = State().WritesBeforeFailure; left && (*left)-- == 0) {
      left.reset();
      throw EOutOfResources("Error creating window device context");
    }
    TWindow& w = OurWindow(Form);
    ++w.WriteCount;
    if (State().CountOnly) return;
    // Recorded before the bounds check, so writes outside the client area appear in Writes but not
    // in Picture.
    w.Writes.push_back({X, Y, Color});
    if (X >= 0 && Y >= 0 && X < w.ClientWidth && Y < w.ClientHeight)
      w.Picture[static_cast<std::size_t>(Y) * w.ClientWidth + X] = Color;
  }

  // A turn takes one queued action; with none queued it is idle: what was posted runs, then the
  // watched descriptors are waited for (not at all while anything is posted or queued). With
  // nothing queued, posted or watched the loop returns.
  void RunUntil(const std::function<bool()>& Done) override {
    auto& s = State();
    while (!s.QuitRequested && !Done()) {
      if (!s.Queue.empty()) {
        // Taken off the queue before it runs, so the action may itself post more, or clear the
        // queue, without destroying itself.
        auto action = std::move(s.Queue.front());
        s.Queue.pop_front();
        action();
        continue;
      }
      const bool ran = s.Clients.RunPosted();
      // What was posted may have quit or met the condition; checking here avoids a wait that might
      // not end.
      if (s.QuitRequested || Done()) break;
      if (s.Clients.Watching()) {
        WaitForWatched();
      } else if (!ran) {
        // If something did run, the loop goes round once more, because it may have queued an
        // action.
        return;
      }
    }
  }
  void Quit() override { State().QuitRequested = true; }

  void Post(TCallback Callback) override { State().Clients.Post(std::move(Callback)); }
  bool Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady) override {
    State().Clients.Watch(Fd, std::move(WaitFor), std::move(OnReady));
    return true;
  }
  void Unwatch(int Fd) override { State().Clients.Unwatch(Fd); }
  void AfterFirstFrame(TCallback Callback) override {
    State().Clients.AfterFirstFrame(std::move(Callback));
  }

  void ShowError(TForm* Owner, const std::string& Caption, const std::string& Message) override {
    if (State().CoreMessageBox) return TWindowSystem::ShowError(Owner, Caption, Message);
    State().ErrorBoxes.push_back({Caption, Message});
  }

  int ScreenPixelsPerInch() override { return State().Dpi; }
  bool ScalesFormSize() const override { return State().ScalesFormSize; }
  TFontMetrics FontMetrics(const TFont& Font) override { return Metrics(Font); }
  int TextWidth(const TFont& Font, std::string_view Text) override {
    // The painter needs a picture to refer to, but measuring leaves it untouched.
    TPainted none;
    return TPicturePainter(none).TextWidth(Font, Text);
  }
  std::optional<TRect> ClientBounds(TNativeWindow& Form) override {
    const TWindow& w = OurWindow(Form);
    // The size is that of creation or the last Rescaled, while the position follows the control at
    // once.
    return TRect{w.Control->Left, w.Control->Top, w.ClientWidth, w.ClientHeight};
  }
  std::optional<TSize> ScreenSize() override { return State().Screen; }

 private:
  static TWindow* CreateTopLevel(TForm& Form) {
    auto* w = new TWindow;
    w->Control = &Form;
    w->Form = &Form;
    w->ClientWidth = Form.Width;
    w->ClientHeight = Form.Height;
    w->Background = ColorToRGB(Form.Color);
    w->Picture.assign(static_cast<std::size_t>(w->ClientWidth) * w->ClientHeight, w->Background);
    State().TopLevels.push_back(w);
    return w;
  }

  static void WaitForWatched() {
    auto& s = State();
    std::vector<pollfd> fds;
    int timeout = s.Clients.PrepareWait(fds);
    // Callbacks run just before may have queued actions, which must not wait for a descriptor.
    if (!s.Queue.empty()) timeout = 0;
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
      throw EOutOfResources("Cannot wait for the watched descriptors");
    s.Clients.Dispatch(fds, 0);
  }
};

}  // namespace

void Reset() {
  DisconnectWindowSystem();
  State() = TState{};
}

void SetResource(const std::string& Name, std::string Bytes) {
  State().Resources[Name] = std::move(Bytes);
}
void RemoveResource(const std::string& Name) {
  // Stores an empty entry instead of erasing: erasing would bring the embedded resource back.
  State().Resources[Name] = std::nullopt;
}
void SetExecutablePath(std::string Path) {
  State().ExecutablePath = std::move(Path);
}
void SetPixelsPerInch(int Dpi) {
  State().Dpi = Dpi;
}
void SetScreenSize(int Width, int Height) {
  State().Screen = {Width, Height};
}
void SetScalesFormSize(bool Scales) {
  State().ScalesFormSize = Scales;
}
void ChangeDensity(TForm& Form, int Dpi, std::optional<TRect> Bounds) {
  // Tells the core alone; ScreenPixelsPerInch goes on answering what SetPixelsPerInch set.
  events::DensityChanged(Form, Dpi, Bounds);
}
void FailInitialize(std::string Message) {
  State().InitializeFailure = std::move(Message);
}
void SetCountOnly(bool CountOnly) {
  State().CountOnly = CountOnly;
}
void FailPixelWriteAfter(std::size_t Count) {
  // Zero makes the very next write fail.
  State().WritesBeforeFailure = Count;
}
void UseCoreMessageBox(bool Use) {
  State().CoreMessageBox = Use;
}

TWindow& WindowOf(const TControl& Control) {
  if (!Control.Handle()) throw EInvalidOperation("control " + Control.Name + " has no window");
  return OurWindow(*Control.Handle());
}

const std::vector<TErrorBox>& ErrorBoxes() {
  return State().ErrorBoxes;
}

std::vector<TForm*> ShownForms() {
  // The order is that of creation, not of showing.
  std::vector<TForm*> shown;
  for (TWindow* w : State().TopLevels)
    if (w->Shown) shown.push_back(w->Form);
  return shown;
}

void Input(TButton& Button, TButtonInput Event) {
  // Outside is any position beyond the button's right and bottom edges.
  const int x = Event.Inside ? 0 : std::max(1, Button.Width);
  switch (Event.Kind) {
    case TButtonInput::MouseDown:
      return events::Pointer(Button, TPointerAction::Press, x, 0);
    case TButtonInput::MouseMove:
      return events::Pointer(Button, TPointerAction::Move, x, 0);
    case TButtonInput::MouseUp:
      return events::Pointer(Button, TPointerAction::Release, x, 0);
    case TButtonInput::KeyDown:
    case TButtonInput::KeyUp:
      // Keys go to the button's parent, as the core takes them per form; without a parent they are
      // dropped.
      if (Button.Parent)
        events::Key(*Button.Parent, Event.Key, Event.Kind == TButtonInput::KeyDown);
      return;
    case TButtonInput::Cancel:
      return events::PointerLost(Button);
  }
}

void Click(TButton& Button) {
  Input(Button, {TButtonInput::MouseDown});
  Input(Button, {TButtonInput::MouseUp});
}

void Key(TForm& Form, TKey Key, bool Pressed) {
  events::Key(Form, Key, Pressed);
}

void Repaint(TForm& Form) {
  TWindow& w = WindowOf(Form);
  // Erases the picture but keeps Writes and WriteCount, so the history survives a repaint.
  std::fill(w.Picture.begin(), w.Picture.end(), w.Background);
}

void RequestClose(TForm& Form) {
  events::CloseRequested(Form);
}

TPainted Paint(TControl& Control) {
  TPainted picture;
  // At least one pixel each way, so an empty control still gives a picture. It is separate from
  // the window's own Picture.
  picture.Width = std::max(1, Control.Width);
  picture.Height = std::max(1, Control.Height);
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * picture.Height,
                        ColorToRGB(clBtnFace));
  TPicturePainter painter(picture);
  events::Paint(Control, painter);
  return picture;
}

TPainted Paint(const TFrame& Frame, const TFont& Font, std::string_view Title) {
  TPainted picture;
  picture.Width = std::max(1, Frame.Outer().Width);
  picture.Height = std::max(1, Frame.Outer().Height);
  // Pixels that the frame does not draw keep this value.
  picture.Pixels.assign(static_cast<std::size_t>(picture.Width) * picture.Height, kUnpainted);
  TPicturePainter painter(picture);
  Frame.Paint(painter, Font, Title);
  return picture;
}

void Post(std::function<void()> Action) {
  // Runs one per turn, with Done checked in between, and ahead of callbacks posted through the
  // window system, which wait until this queue is empty.
  State().Queue.push_back(std::move(Action));
}

TFontMetrics Metrics(const TFont& Font) {
  // The sign of the height does not matter: 11 and -11 both give a line of 13, split into 11 and
  // 2, so the parts always add up to the line.
  const int line = (std::abs(Font.Height) * 13 + 5) / 11;
  return {line - line / 5, line / 5};
}

int Advance(const TFont& Font) {
  // Height 11 gives 6; height 0 would give 0 and is raised to 1.
  return std::max(1, (std::abs(Font.Height) * 6 + 5) / 11);
}

}  // namespace headless

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  auto system = std::make_unique<headless::THeadless>();
  // If this throws, the unique_ptr frees the new system and the caller gets none.
  system->Connect();
  return system;
}

namespace platform {

// The tests that run on it hold their standard files themselves.
void PrepareProcess() noexcept {}

std::string_view Resource(std::string_view Name) {
  auto& resources = headless::State().Resources;
  if (auto it = resources.find(Name); it != resources.end()) {
    // The view points into the stored string, so replacing that resource or calling Reset ends its
    // validity. An empty entry falls through to the throw, without trying the embedded one.
    if (it->second) return *it->second;
  } else if (auto embedded = FindEmbeddedResource(Name)) {
    return *embedded;
  }
  throw EResNotFound("Resource " + std::string(Name) + " not found");
}

std::string ExecutablePath() {
  return headless::State().ExecutablePath;
}

const char* OutOfMemory() noexcept {
  return "Out of memory";
}

// Nothing to see for a screen reader.
void StartAccessibility(TWindowSystem&) {}
void StopAccessibility() noexcept {}
void StartDesktopSettings(TWindowSystem&) {}
void StopDesktopSettings() noexcept {}

}  // namespace platform
