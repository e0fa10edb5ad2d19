// SPDX-License-Identifier: MIT
// mutter nested on Xvfb as the test user: its session bus, its screen and its input.
#include "tests/wayland/driver/Mutter.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/wayland/driver/WaylandDriver.h"

namespace wldriver {
namespace {

// Runs a nested compositor inside a private X server and drives it from outside through that
// server. The constructor starts the X server, then the session bus, then mutter, and connects to
// the X display last. Run starts programs as Wayland clients of mutter, while the input and
// screenshot methods act on the X root window and so reach those programs through mutter. Stop
// undoes it all, both on destruction and when a start fails.
constexpr const char* kMutter = "/usr/bin/mutter";

}  // namespace

std::optional<std::string> TMutter::Missing() {
  // Only existence is tested, so a file that is present but cannot be started shows up as an
  // exception from the constructor.
  if (access(kMutter, F_OK) != 0)
    return std::string(kMutter) + " is not installed (Debian's mutter)";
  return std::nullopt;
}

TMutter::TMutter(int Width, int Height, int Scale, const TProcess::TEnvironment& Extra) {
  FRuntimeDir = MakeRuntimeDir();
  // Not $XDG_RUNTIME_DIR/bus: the program under test is to find no session bus.
  FBus = "unix:path=" + FRuntimeDir + "/mutter-bus";
  try {
    FX = std::make_unique<xdriver::TServer>(Width, Height);
    FDbus = std::make_unique<TProcess>(
        AsTestUser({"dbus-daemon", "--session", "--nofork", "--address=" + FBus}));
    // The wait also ends if the daemon dies, so a failed start needn't use up the whole wait; the
    // second Running() check tells the two outcomes apart.
    if (!WaitUntil([&] {
          return std::filesystem::exists(FRuntimeDir + "/mutter-bus") || !FDbus->Running();
        }) ||
        !FDbus->Running())
      throw std::runtime_error("the session bus did not start: " + FDbus->Stderr());
    // The monitor gets the X screen's own size, for example "1280x800" for 1280 and 800, so that
    // root coordinates match its pixels.
    const std::string mode = std::to_string(Width) + "x" + std::to_string(Height);
    TProcess::TEnvironment env{{"XDG_RUNTIME_DIR", FRuntimeDir},
                               {"HOME", FRuntimeDir},
                               {"DISPLAY", FX->Name()},
                               {"DBUS_SESSION_BUS_ADDRESS", FBus},
                               {"MUTTER_DEBUG_DUMMY_MODE_SPECS", mode},
                               {"MUTTER_DEBUG_DUMMY_MONITOR_SCALES", std::to_string(Scale)},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"XDG_CURRENT_DESKTOP", std::nullopt}};
    env.insert(env.end(), Extra.begin(), Extra.end());
    FMutter = std::make_unique<TProcess>(AsTestUser({kMutter, "--nested", "--wayland", "--no-x11",
                                                     "--wayland-display=wayland-mutter"}),
                                         env);
    // Must match the name given to --wayland-display above and the WAYLAND_DISPLAY that Run sets.
    const std::string socket = FRuntimeDir + "/wayland-mutter";
    if (!WaitUntil([&] { return std::filesystem::exists(socket) || !FMutter->Running(); }) ||
        !FMutter->Running())
      throw std::runtime_error("mutter did not start: " + FMutter->Stderr());
    // Its window fills the X screen: the root's coordinates are the monitor's, and keys go
    // where the pointer is (the server's default focus).
    FDisplay = std::make_unique<xdriver::TDisplay>(FX->Name());
    FWindow = FDisplay->Root();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the runtime directory has to be
    // removed here.
    Stop();
    throw;
  }
}

TMutter::~TMutter() {
  Stop();
}

void TMutter::Stop() noexcept {
  // Users go before what they use: the display connection and mutter both need the X server, and
  // mutter needs the bus.
  FDisplay.reset();
  FMutter.reset();
  FDbus.reset();
  FX.reset();
  std::error_code ignored;
  if (!FRuntimeDir.empty()) std::filesystem::remove_all(FRuntimeDir, ignored);
  // An empty name makes a second call skip the removal.
  FRuntimeDir.clear();
}

std::unique_ptr<TProcess> TMutter::Run(std::vector<std::string> Argv,
                                       const TProcess::TEnvironment& Env) const {
  // Without DISPLAY a client cannot fall back to the X server that mutter itself is drawn on.
  return RunAsTestUser(std::move(Argv),
                       {{"XDG_RUNTIME_DIR", FRuntimeDir},
                        {"WAYLAND_DISPLAY", "wayland-mutter"},
                        {"HOME", FRuntimeDir},
                        {"DISPLAY", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
                       Env);
}

TImage TMutter::Screen() {
  return FDisplay->Grab(FWindow);
}

void TMutter::MoveTo(int X, int Y) {
  FDisplay->MoveTo(FWindow, X, Y);
}

void TMutter::Press() {
  FDisplay->Press();
}

void TMutter::Release() {
  FDisplay->Release();
}

void TMutter::Click(int X, int Y) {
  FDisplay->Click(FWindow, X, Y);
}

void TMutter::RightClick(int X, int Y) {
  // Button 3 is the right button in X's numbering.
  FDisplay->Click(FWindow, X, Y, 3);
}

void TMutter::Key(unsigned long KeySym) {
  // No window is named, so put the pointer over the intended one first.
  FDisplay->Key(KeySym);
}

}  // namespace wldriver
