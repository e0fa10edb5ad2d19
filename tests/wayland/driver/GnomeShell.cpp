// SPDX-License-Identifier: MIT
// GNOME's shell nested on Xvfb as the test user, with the test's launcher extension.
#include "tests/wayland/driver/GnomeShell.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/wayland/driver/WaylandDriver.h"

namespace wldriver {
namespace {

// Runs a nested GNOME shell in a private world: its own runtime directory, X server, two message
// buses and an extension that starts programs on request. The constructor writes the files, hands
// them to the test user and then starts the servers before the shell that connects to them. Launch
// reaches the extension over the private session bus, pointer and pictures go through the X
// display, and Said reads the extension's reports from the shell's output. Stop takes it all down,
// for the destructor and for a constructor that fails.
constexpr const char* kShell = "/usr/bin/gnome-shell";
// Both the wait for the start and Said look for this text, so it has to match what the launcher
// script prints.
constexpr const char* kPrefix = "midline-launcher: ";

// The shell's major version from its package ("43.9-0+deb12u2"): its extensions are scripts
// before 45 and modules from 45 on.
int ShellVersion() {
  TProcess version({"dpkg-query", "--show", "--showformat=${Version}", "gnome-shell"});
  version.Wait();
  int major = 0;
  // Reading a number stops at the first dot, so "43.9" gives 43. Output that does not start with a
  // number gives 0, which selects the older kind of extension.
  std::istringstream(version.Stdout()) >> major;
  return major;
}

// A file that cannot be opened reads as an empty string, without an error.
std::string Read(const std::string& Path) {
  std::ifstream in(Path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::optional<std::string> TGnomeShell::Missing() {
  if (access(kShell, F_OK) != 0)
    return std::string(kShell) + " is not installed (Debian's gnome-shell)";
  return std::nullopt;
}

TGnomeShell::TGnomeShell(const std::vector<std::pair<std::string, std::string>>& Applications) {
  // Made before the try block: if this throws, there is nothing yet to clean up.
  FRuntimeDir = MakeRuntimeDir();
  // Not $XDG_RUNTIME_DIR/bus: the programs under test are to find no session bus but this one.
  FBus = "unix:path=" + FRuntimeDir + "/shell-bus";
  FSystemBus = "unix:path=" + FRuntimeDir + "/system-bus";
  try {
    const std::string config = FRuntimeDir + "/config", data = FRuntimeDir + "/data";
    // The shell's settings in a key file of its own, the extension enabled; the applications'
    // desktop files where the shell looks for them first.
    std::filesystem::create_directories(config + "/glib-2.0/settings");
    // The stream is a temporary, so the file is closed and complete at the end of the statement.
    std::ofstream(config + "/glib-2.0/settings/keyfile")
        << "[org/gnome/shell]\nenabled-extensions=['midline-launcher@midline']\n"
           "disable-user-extensions=false\n";
    std::filesystem::create_directories(data + "/applications");
    // The id is the file's name and also what Launch is given. Its part before the first dot
    // becomes the name shown, so "midline.desktop" is called "midline".
    for (const auto& [id, program] : Applications)
      std::ofstream(data + "/applications/" + id)
          << "[Desktop Entry]\nType=Application\nName=" << id.substr(0, id.find('.'))
          << "\nExec=" << program << "\nStartupNotify=true\n";
    const int version = ShellVersion();
    // The shell expects the directory to be named after the uuid in metadata.json, and the
    // enabled-extensions setting above has to use the same text.
    const std::string extension = data + "/gnome-shell/extensions/midline-launcher@midline";
    std::filesystem::create_directories(extension);
    // The version found is written in as the supported one, for example ["43"], since the shell
    // refuses an extension that does not list its version.
    std::ofstream(extension + "/metadata.json")
        << R"({"uuid": "midline-launcher@midline", "name": "midline's launcher",)"
        << R"( "description": "Launches programs as the overview does", "shell-version": [")"
        << version << R"("]})"
        << "\n";
    // The same script serves both kinds. Only the wrapping differs: imports and a default class
    // for modules, an init function that returns the launcher for scripts.
    const std::string launcher = Read(MIDLINE_SHELL_LAUNCHER);
    std::ofstream js(extension + "/extension.js");
    if (version >= 45)
      js << "import Gio from 'gi://Gio';\nimport Shell from 'gi://Shell';\n"
            "import * as Main from 'resource:///org/gnome/shell/ui/main.js';\n"
            "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';\n"
         << launcher
         << "export default class extends Extension {\n"
            "  enable() { this._launcher = new Launcher(Gio, Shell, Main); "
            "this._launcher.enable(); }\n"
            "  disable() { this._launcher.disable(); this._launcher = null; }\n"
            "}\n";
    else
      js << "const {Gio, Shell} = imports.gi;\nconst Main = imports.ui.main;\n"
         << launcher << "function init() { return new Launcher(Gio, Shell, Main); }\n";
    // Closed by hand because js lives until the end of the try block, and the shell has to find
    // the whole script on disk.
    js.close();
    // Done after the last file is written, as anything created later would not be handed over. The
    // iterator gives what lies below the runtime directory, not the directory itself.
    if (const std::optional<TUser> user = TestUser())
      for (const auto& entry : std::filesystem::recursive_directory_iterator(FRuntimeDir))
        if (chown(entry.path().c_str(), user->Uid, user->Gid) != 0)
          throw std::runtime_error("cannot hand " + entry.path().string() + " to the test user");

    FX = std::make_unique<xdriver::TServer>(1280, 800);
    FDisplay = std::make_unique<xdriver::TDisplay>(FX->Name());
    // With the root window as the target, positions for the pointer are those of the whole X
    // screen.
    FWindow = FDisplay->Root();
    FDbus = std::make_unique<TProcess>(
        AsTestUser({"dbus-daemon", "--session", "--nofork", "--address=" + FBus}));
    // The login manager's bus, with no login manager on it: the shell asks and goes on.
    FSystemDbus = std::make_unique<TProcess>(
        AsTestUser({"dbus-daemon", "--session", "--nofork", "--address=" + FSystemBus}));
    // The sockets appearing shows that the buses listen. The wait also ends when either bus exits,
    // so that a failure is reported at once; that is why both are checked again afterwards.
    if (!WaitUntil([&] {
          return (std::filesystem::exists(FRuntimeDir + "/shell-bus") &&
                  std::filesystem::exists(FRuntimeDir + "/system-bus")) ||
                 !FDbus->Running() || !FSystemDbus->Running();
        }) ||
        !FDbus->Running() || !FSystemDbus->Running())
      throw std::runtime_error("the buses did not start: " + FDbus->Stderr() +
                               FSystemDbus->Stderr());
    // Home, settings, data and cache all lie in the runtime directory, so nothing of the user's
    // own is read there and Stop removes the lot. The mode given matches the X server's 1280 x
    // 800.
    FShell = std::make_unique<TProcess>(
        AsTestUser(
            {kShell, "--nested", "--wayland", "--no-x11", "--wayland-display=wayland-shell"}),
        TProcess::TEnvironment{{"XDG_RUNTIME_DIR", FRuntimeDir},
                               {"HOME", FRuntimeDir},
                               {"XDG_CONFIG_HOME", config},
                               {"XDG_DATA_HOME", data},
                               {"XDG_CACHE_HOME", FRuntimeDir + "/cache"},
                               {"GSETTINGS_BACKEND", "keyfile"},
                               {"DISPLAY", FX->Name()},
                               {"DBUS_SESSION_BUS_ADDRESS", FBus},
                               {"DBUS_SYSTEM_BUS_ADDRESS", FSystemBus},
                               {"MUTTER_DEBUG_DUMMY_MODE_SPECS", "1280x800"},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"XDG_CURRENT_DESKTOP", std::nullopt},
                               {"XDG_SESSION_TYPE", std::nullopt},
                               {"XDG_ACTIVATION_TOKEN", std::nullopt},
                               {"DESKTOP_STARTUP_ID", std::nullopt}});
    // Up once the extension has its name on the bus and the shell has left its overview for the
    // desktop: the shell has started and enabled it.
    // That is a JavaScript engine and the whole shell (about a second here, quiet), so the wait
    // allows three times the usual on a loaded machine.
    if (!WaitUntil(
            [&] {
              // The whole output is searched on each round, so the two reports may come in either
              // order. A shell that has exited ends the wait early and is caught by the check
              // after it.
              const std::string& out = FShell->Stdout();
              return (out.find(std::string(kPrefix) + "ready") != std::string::npos &&
                      out.find(std::string(kPrefix) + "desktop") != std::string::npos) ||
                     !FShell->Running();
            },
            3 * kTimeout) ||
        !FShell->Running())
      throw std::runtime_error("the shell did not start with the launcher: " + FShell->Stdout() +
                               FShell->Stderr());
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so whatever was started
    // is stopped here.
    Stop();
    throw;
  }
}

TGnomeShell::~TGnomeShell() {
  Stop();
}

void TGnomeShell::Stop() noexcept {
  // The shell goes first, as it uses the buses and the X server, and the display connection goes
  // before its server. Members that were never set are simply skipped.
  FShell.reset();
  FSystemDbus.reset();
  FDbus.reset();
  FDisplay.reset();
  FX.reset();
  std::error_code ignored;
  // Removed last, since the bus sockets and the shell's files are in it. Errors go to the ignored
  // code, as nothing may be thrown from here, and the cleared name makes a second call harmless.
  if (!FRuntimeDir.empty()) std::filesystem::remove_all(FRuntimeDir, ignored);
  FRuntimeDir.clear();
}

void TGnomeShell::Launch(const std::string& DesktopId) {
  TProcess call(
      AsTestUser({"gdbus", "call", "--session", "--dest", "org.midline.Launcher", "--object-path",
                  "/org/midline/Launcher", "--method", "org.midline.Launcher.Launch", DesktopId}),
      {{"DBUS_SESSION_BUS_ADDRESS", FBus}});
  // Success means that the extension answered the call, not that the program has shown a window.
  if (call.Wait() != 0) throw std::runtime_error("the launcher did not answer: " + call.Stderr());
}

std::unique_ptr<TProcess> TGnomeShell::Run(std::vector<std::string> Argv,
                                           const TProcess::TEnvironment& Env) const {
  // Starts a program directly, without the launcher. The display name has to be the one given to
  // the shell with --wayland-display, and its socket is looked up in the same runtime directory.
  return RunAsTestUser(std::move(Argv),
                       {{"XDG_RUNTIME_DIR", FRuntimeDir},
                        {"WAYLAND_DISPLAY", "wayland-shell"},
                        {"HOME", FRuntimeDir},
                        {"DISPLAY", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
                       Env);
}

xdriver::TImage TGnomeShell::Screen() {
  // Reads the X root window, so the picture holds whatever the nested shell shows there.
  return FDisplay->Grab(FWindow);
}

void TGnomeShell::MoveTo(int X, int Y) {
  FDisplay->MoveTo(FWindow, X, Y);
}

void TGnomeShell::Click(int X, int Y) {
  FDisplay->Click(FWindow, X, Y);
}

std::vector<std::string> TGnomeShell::Said() {
  std::vector<std::string> lines;
  // Each call goes through the output from the beginning, so earlier reports come back again. The
  // line "midline-launcher: ready" is returned as "ready", and lines without the prefix are left
  // out.
  std::istringstream out(FShell->Stdout());
  for (std::string line; std::getline(out, line);)
    if (line.starts_with(kPrefix)) lines.push_back(line.substr(std::string(kPrefix).size()));
  return lines;
}

}  // namespace wldriver
