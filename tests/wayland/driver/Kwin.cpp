// SPDX-License-Identifier: MIT
// KWin headless as the test user: its session bus, its screenshots and its fake pointer.
#include "tests/wayland/driver/Kwin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wldriver {
namespace {

constexpr const char* kKwin = "/usr/bin/kwin_wayland";

}  // namespace

std::optional<std::string> TKwin::Missing() {
  if (access(kKwin, F_OK) != 0)
    return std::string(kKwin) +
           " is not installed (Debian's kwin-wayland), so no compositor "
           "here offers fractional scales";
  // KWin 6 offers its screenshots (org.kde.KWin.ScreenShot2) only when it composites with
  // OpenGL, which its virtual output does only on a DRM render node; KWin 5 took them with
  // QPainter as well.
  // The version from the package: the program itself, with its file capabilities, may not be
  // run here (see the copy below).
  static const int major = [] {
    TProcess version({"dpkg-query", "--show", "--showformat=${Version}", "kwin-wayland"});
    version.Wait();
    const std::string v = version.Stdout();  // "4:6.3.6-1"
    int n = 0;
    std::istringstream(v.substr(v.find(':') + 1)) >> n;
    return n;
  }();
  bool renderNode = false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    renderNode |= entry.path().filename().string().starts_with("renderD");
  if (major >= 6 && !renderNode)
    return "KWin " + std::to_string(major) +
           " takes screenshots only when it composites with OpenGL, on a DRM render node, and "
           "this machine has none (/dev/dri/renderD*)";
  return std::nullopt;
}

TKwin::TKwin(int Width, int Height, double Scale, bool Frames) {
  FRuntimeDir = MakeRuntimeDir();
  // Not $XDG_RUNTIME_DIR/bus: the program under test is to find no session bus.
  FBus = "unix:path=" + FRuntimeDir + "/kwin-bus";
  const std::optional<TUser> user = TestUser();
  auto own = [&](const std::string& Path) {
    if (user && chown(Path.c_str(), user->Uid, user->Gid) != 0)
      throw std::runtime_error("cannot hand " + Path + " to the test user");
  };
  try {
    // KWin's look is pinned here, the same whatever else the machine has installed: a desktop's
    // packages bring other decorations (Breeze, or a working Plastik, whose title bars are as
    // high as their fonts make them, an odd number of logical pixels as often as not, which at
    // 1.5 puts the client area half a device pixel off and reads it back blended), another Qt
    // platform theme, other cursor and icon themes. The frame is a theme of KWin's own engine
    // written here, its borders a multiple of 4 logical pixels (whole device pixels at every
    // scale in quarters). The engine draws it only where Plasma's QML modules are installed;
    // elsewhere the frame has no borders at all, which is whole device pixels too.
    const std::string config = FRuntimeDir + "/config", data = FRuntimeDir + "/data";
    std::filesystem::create_directory(config);
    // New windows in the top-left corner, so that they are whole on the screen. A box that
    // comes up takes the keyboard from its form, as on a desktop.
    std::ofstream(config + "/kwinrc")
        << "[Windows]\nPlacement=ZeroCornered\nFocusStealingPreventionLevel=0\n"
        << "[Plugins]\nmidlinewatchEnabled=true\n"
        << (Frames ? "[org.kde.kdecoration2]\nlibrary=org.kde.kwin.aurorae\n"
                     "theme=__aurorae__svg__midline\nBorderSize=Normal\nButtonSize=Normal\n"
                   : "[org.kde.kdecoration2]\nNoPlugin=true\n");
    std::ofstream(config + "/kdeglobals") << "[Icons]\nTheme=hicolor\n";
    std::ofstream(config + "/kcminputrc") << "[Mouse]\ncursorTheme=Adwaita\ncursorSize=24\n";
    const std::string theme = data + "/aurorae/themes/midline";
    std::filesystem::create_directories(theme);
    std::ofstream(theme + "/metadata.desktop")
        << "[Desktop Entry]\nName=midline\nX-KDE-PluginInfo-Name=midline\n";
    // A title bar of 24 (20 and 2 above and below), borders of 4, no shadow, no window menu
    // (which would show an icon theme's icon).
    std::ofstream(theme + "/midlinerc")
        << "[General]\nShadow=false\nLeftButtons=\nRightButtons=IAX\n"
           "[Layout]\nBorderLeft=4\nBorderRight=4\nBorderBottom=4\nTitleEdgeTop=2\n"
           "TitleEdgeBottom=2\nTitleEdgeLeft=4\nTitleEdgeRight=4\nTitleHeight=20\n"
           "ButtonHeight=20\nButtonWidth=20\nButtonMarginTop=0\nPaddingTop=0\n"
           "PaddingBottom=0\nPaddingLeft=0\nPaddingRight=0\n";
    // Plain grey: the frame's pieces, active and inactive, and the buttons'.
    auto svg = [](int Size, const std::vector<std::pair<std::string, const char*>>& Parts) {
      std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                        std::to_string(Size) + "\" height=\"" + std::to_string(Size) + "\">\n";
      for (const auto& [id, colour] : Parts)
        out += "<rect id=\"" + id + "\" x=\"0\" y=\"0\" width=\"" + std::to_string(Size) +
               "\" height=\"" + std::to_string(Size) + "\" fill=\"" + colour + "\"/>\n";
      return out + "</svg>\n";
    };
    std::vector<std::pair<std::string, const char*>> frame;
    for (const char* piece : {"topleft", "top", "topright", "left", "center", "right", "bottomleft",
                              "bottom", "bottomright"}) {
      frame.emplace_back(std::string("decoration-") + piece, "#808080");
      frame.emplace_back(std::string("decoration-inactive-") + piece, "#a0a0a0");
    }
    std::ofstream(theme + "/decoration.svg") << svg(4, frame);
    for (const char* button : {"close", "minimize", "maximize", "restore"})
      std::ofstream(theme + "/" + button + ".svg")
          << svg(20, {{"active-center", "#606060"}, {"inactive-center", "#909090"}});
    // A script of KWin's own says on its standard error when it takes over a window's move or
    // resize, which nothing tells the client.
    const std::string watch = data + "/kwin/scripts/midlinewatch";
    std::filesystem::create_directories(watch + "/contents/code");
    std::ofstream(watch + "/metadata.json")
        << R"({"KPlugin": {"Id": "midlinewatch", "Name": "Moves and resizes said"},)"
        << R"( "X-Plasma-API": "javascript", "X-Plasma-MainScript": "code/main.js",)"
        << R"( "KPackageStructure": "KWin/Script"})"
        << "\n";
    std::ofstream(watch + "/contents/code/main.js") << R"(function watch(w) {
  (w.interactiveMoveResizeStarted || w.clientStartUserMovedResized).connect(function () {
    print("midline-interactive");
  });
}
(workspace.windowAdded || workspace.clientAdded).connect(watch);
)";
    // A box goes over its form, centred: at an odd logical place it would be half a device
    // pixel off too. This puts boxes (captioned with the program's title) in the corner.
    std::ofstream(config + "/kwinrulesrc")
        << "[General]\ncount=1\nrules=box\n"
           "[box]\nDescription=boxes in the corner\ntitle=Failingform\ntitlematch=1\n"
           "position=0,0\npositionrule=2\n";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FRuntimeDir))
      own(entry.path().string());
    // The installed binary carries a file capability (to raise its own resource limits) that a
    // container's bounding set may lack, and then it cannot be started at all; a copy carries
    // none and needs none. Its name stays: KWin takes its own Qt platform only under it.
    const std::string kwin = FRuntimeDir + "/kwin_wayland";
    std::filesystem::copy_file(kKwin, kwin);
    own(kwin);
    chmod(kwin.c_str(), 0755);

    FDbus = std::make_unique<TProcess>(
        AsTestUser({"dbus-daemon", "--session", "--nofork", "--address=" + FBus}));
    if (!WaitUntil([&] {
          return std::filesystem::exists(FRuntimeDir + "/kwin-bus") || !FDbus->Running();
        }) ||
        !FDbus->Running())
      throw std::runtime_error("the session bus did not start: " + FDbus->Stderr());

    std::ostringstream scale;
    scale << Scale;
    FKwin = std::make_unique<TProcess>(
        AsTestUser({kwin, "--virtual", "--width", std::to_string(Width), "--height",
                    std::to_string(Height), "--scale", scale.str(), "--socket", "wayland-kwin",
                    "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"}),
        TProcess::TEnvironment{{"XDG_RUNTIME_DIR", FRuntimeDir},
                               {"HOME", FRuntimeDir},
                               {"XDG_CONFIG_HOME", config},
                               {"XDG_DATA_HOME", data},
                               {"DBUS_SESSION_BUS_ADDRESS", FBus},
                               // The fake input and the screenshots are for trusted clients
                               // only: here the tests are.
                               {"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"},
                               {"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS", "1"},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"DISPLAY", std::nullopt},
                               {"QT_QPA_PLATFORM", std::nullopt},
                               // A desktop's session names its own platform theme and style.
                               {"QT_QPA_PLATFORMTHEME", std::nullopt},
                               {"QT_STYLE_OVERRIDE", std::nullopt},
                               {"KDE_FULL_SESSION", std::nullopt},
                               {"KDE_SESSION_VERSION", std::nullopt},
                               {"XDG_CURRENT_DESKTOP", std::nullopt},
                               {"XCURSOR_THEME", std::nullopt},
                               {"XCURSOR_SIZE", std::nullopt}});
    const std::string socket = FRuntimeDir + "/wayland-kwin";
    if (!WaitUntil([&] { return std::filesystem::exists(socket) || !FKwin->Running(); }) ||
        !FKwin->Running())
      throw std::runtime_error("KWin did not start: " + FKwin->Stderr());
    // Up once its screenshots answer.
    if (!WaitUntil([&] { return Capture({"area", "0", "0", "1", "1"}).has_value(); }))
      throw std::runtime_error("KWin's screenshots do not answer: " + FKwin->Stderr());

    // The pointer, there before any program starts: the seat has one only while it is.
    const std::string pipe = FRuntimeDir + "/pointer";
    if (mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + pipe);
    own(pipe);
    FPointer = Run({MIDLINE_KWIN_POINTER, pipe});
    if (!WaitUntil(
            [&] { return FPointer->Stdout().starts_with("ready") || !FPointer->Running(); }) ||
        !FPointer->Running())
      throw std::runtime_error("the fake pointer did not start: " + FPointer->Stderr());
    FActions = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (FActions < 0) throw std::runtime_error("cannot open " + pipe);

  } catch (...) {
    Stop();
    throw;
  }
}

TKwin::~TKwin() {
  Stop();
}

void TKwin::Stop() noexcept {
  if (FActions >= 0) close(FActions);
  FActions = -1;
  FPointer.reset();
  FKwin.reset();
  FDbus.reset();
  std::error_code ignored;
  if (!FRuntimeDir.empty()) std::filesystem::remove_all(FRuntimeDir, ignored);
  FRuntimeDir.clear();
}

std::unique_ptr<TProcess> TKwin::Run(std::vector<std::string> Argv,
                                     const TProcess::TEnvironment& Env) const {
  return RunAsTestUser(std::move(Argv),
                       {{"XDG_RUNTIME_DIR", FRuntimeDir},
                        {"WAYLAND_DISPLAY", "wayland-kwin"},
                        {"HOME", FRuntimeDir},
                        {"DISPLAY", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
                       Env);
}

std::optional<std::string> TKwin::Capture(const std::vector<std::string>& Args) const {
  std::vector<std::string> argv{"/usr/bin/python3", MIDLINE_KWIN_SCREENSHOT};
  argv.insert(argv.end(), Args.begin(), Args.end());
  TProcess p(AsTestUser(argv), {{"DBUS_SESSION_BUS_ADDRESS", FBus}});
  if (p.Wait() != 0) return std::nullopt;
  return p.Stdout();
}

std::optional<TImage> TKwin::ActiveWindow() const {
  const std::optional<std::string> ppm = Capture({});
  if (!ppm) return std::nullopt;
  return ReadPpm(*ppm);
}

TImage TKwin::Screen(const TRect& R) const {
  const std::optional<std::string> ppm =
      Capture({"area", std::to_string(R.Left), std::to_string(R.Top), std::to_string(R.Width),
               std::to_string(R.Height)});
  if (!ppm) throw std::runtime_error("KWin's screenshot failed");
  return ReadPpm(*ppm);
}

int TKwin::InteractiveMovesAndResizes() {
  const std::string& said = FKwin->Stderr();
  int n = 0;
  for (std::size_t at = said.find("midline-interactive"); at != std::string::npos;
       at = said.find("midline-interactive", at + 1))
    ++n;
  return n;
}

void TKwin::Pointer(const std::vector<std::string>& Actions) {
  for (std::size_t i = 0; i < Actions.size(); ++i) {
    std::string line = Actions[i];
    const std::size_t arguments = line == "move"                       ? 2
                                  : line == "down" || line == "motion" ? 3
                                  : line == "up"                       ? 1
                                                                       : 0;
    for (std::size_t a = 0; a < arguments && i + 1 < Actions.size(); ++a)
      line += " " + Actions[++i];
    line += "\n";
    if (write(FActions, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw std::runtime_error("cannot write to the fake pointer");
    ++FActed;
    const auto done = [&] {
      const std::string& out = FPointer->Stdout();
      return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) > FActed ||
             !FPointer->Running();
    };
    if (!WaitUntil(done) || !FPointer->Running())
      throw std::runtime_error("the fake pointer failed: " + FPointer->Stderr());
  }
}

}  // namespace wldriver
