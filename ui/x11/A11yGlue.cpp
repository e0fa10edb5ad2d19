// Serves the accessibility bridge from the X11 loop through the window-system interface, until
// the backend itself implements that interface.
#include <X11/Xlib.h>
#include <poll.h>

#include <deque>
#include <map>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/WindowEvents.h"
#include "ui/WindowSystem.h"
#include "ui/atspi/Bridge.h"
#include "ui/atspi/Objects.h"
#include "ui/x11/A11yGlue.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

// Holds one shared object that collects descriptor callbacks and deferred callbacks for an event
// loop to run. Registration goes through the TWindowSystem members defined further down, which
// write to that object whichever instance they are called on. AddWatched puts the descriptors into
// a poll set, RunWatched calls back those with events, and RunIdle drains the queue once
// FramePainted has been called. The overrides here do nothing or return fixed values.
struct TGlue final : TWindowSystem {
  std::map<int, TCallback> Fds;
  std::deque<TCallback> Idle;
  bool FirstFrame = false;
  const char* Name() const override { return "x11"; }
  void Connect() override {}
  void Disconnect() noexcept override {}
  TNativeWindow* CreateForm(TForm&) override { return nullptr; }
  TNativeWindow* CreateDialog(TForm&, TForm*) override { return nullptr; }
  TNativeWindow* CreateControl(TNativeWindow&, TControl&, TControlKind) override { return nullptr; }
  void DestroyWindow(TNativeWindow*) noexcept override {}
  void ShowForm(TNativeWindow&) override {}
  void HideForm(TNativeWindow&) override {}
  void Invalidate(TNativeWindow&) override {}
  void SetPixel(TNativeWindow&, int, int, TRGB) override {}
  void RunUntil(const std::function<bool()>&) override {}
  void Quit() override {}
  int ScreenPixelsPerInch() override { return 96; }
  TFontMetrics FontMetrics(const TFont&) override { return {}; }
  int TextWidth(const TFont&, std::string_view) override { return 0; }
};

TGlue gGlue;

}  // namespace

void StartBridge() {
  static bool started = false;
  // The flag is set only after the call returns, so if it throws, the next StartBridge tries
  // again.
  if (!started) atspi::StartAfterFirstFrame(gGlue);
  started = true;
}

void FramePainted() {
  gGlue.FirstFrame = true;
}

void AddWatched(std::vector<pollfd>& Fds) {
  for (auto& [fd, cb] : gGlue.Fds) Fds.push_back({fd, POLLIN, 0});
}

// Entry 0 is skipped: the caller keeps its own descriptor there and has AddWatched append after
// it.
void RunWatched(const std::vector<pollfd>& Fds) {
  for (std::size_t i = 1; i < Fds.size(); ++i) {
    if (!Fds[i].revents) continue;
    // Looked up anew, because an earlier callback in this pass may have unwatched this descriptor.
    auto it = gGlue.Fds.find(Fds[i].fd);
    if (it == gGlue.Fds.end()) continue;
    // A copy, since the callback may unwatch or replace itself and so destroy the stored one while
    // it runs.
    auto callback = it->second;
    callback();
  }
}

void RunIdle() {
  if (!gGlue.FirstFrame) return;
  // On the screen, not only sent: the server has drawn it once it answered.
  static bool synced = false;
  if (!synced && !gGlue.Idle.empty()) XSync(X().Dpy, False);
  synced = true;
  while (!gGlue.Idle.empty()) {
    // Off the queue before it runs, so it may queue more; those run in this same loop.
    auto c = std::move(gGlue.Idle.front());
    gGlue.Idle.pop_front();
    c();
  }
}

bool HasIdle() {
  return gGlue.FirstFrame && !gGlue.Idle.empty();
}

}  // namespace x11

bool TWindowSystem::WatchReadable(int Fd, TCallback C) {
  // Watching a descriptor again replaces its callback.
  x11::gGlue.Fds[Fd] = std::move(C);
  return true;
}
void TWindowSystem::Unwatch(int Fd) {
  x11::gGlue.Fds.erase(Fd);
}
void TWindowSystem::AfterFirstFrame(TCallback C) {
  x11::gGlue.Idle.push_back(std::move(C));
}
std::optional<TRect> TWindowSystem::ClientBounds(TNativeWindow& Form) {
  auto& w = static_cast<backend::Window&>(Form);
  x11::TConnection& x = x11::X();
  int left = 0, top = 0;
  ::Window child = 0;
  // Attributes give a position relative to the parent, which may be a window manager's frame, so
  // the origin is translated to the root: a client at 4,24 in a borderless frame at 100,100 yields
  // 104,124.
  if (!XTranslateCoordinates(x.Dpy, w.Id, x.Root, 0, 0, &left, &top, &child)) return std::nullopt;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x.Dpy, w.Id, &a)) return std::nullopt;
  return TRect{left, top, a.width, a.height};
}
void TWindowSystem::ShowError(TForm*, const std::string&, const std::string&) {}
TRGB TWindowSystem::SystemColor(int) {
  return 0;
}
std::optional<TSize> TWindowSystem::ScreenSize() {
  return std::nullopt;
}

std::optional<TRect> atspi::ClientBoundsOf(TWindowSystem& System, const TForm& Form) {
  if (!Form.Handle()) return std::nullopt;
  return System.ClientBounds(*Form.Handle());
}

namespace events {
bool TakesInput(const TForm& Form) noexcept {
  // Without a modal window every form takes input; with one, only the form it belongs to.
  return !x11::X().Modal || x11::X().Modal->Control == &Form;
}
void Clicked(TControl& Control) noexcept {
  if (!Control.Parent || !TakesInput(*Control.Parent)) return;
  if (auto* b = dynamic_cast<TButton*>(&Control)) Application->Dispatch([&] { b->Click(); });
}
}  // namespace events
