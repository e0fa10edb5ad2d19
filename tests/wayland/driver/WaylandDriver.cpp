// SPDX-License-Identifier: MIT
// The Wayland end-to-end driver: compositors as the test user, sway's IPC, grim, and a client
// holding a virtual pointer and keyboard.
#include "tests/wayland/driver/WaylandDriver.h"

#include <dirent.h>
#include <linux/input-event-codes.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace wldriver {

// The test user when running as root; nullopt when the test's own user runs everything.
std::optional<TUser> TestUser() {
  // Going by the effective uid, a run that isn't root returns nullopt, and AsTestUser, ForTestUser
  // and MakeRuntimeDir then leave commands, environment and ownership alone.
  if (geteuid() != 0) return std::nullopt;
  // getpwnam returns a pointer to storage that a later lookup may overwrite, so only the two ids
  // are copied out.
  const passwd* pw = getpwnam(kTestUser);
  if (!pw)
    throw std::runtime_error(std::string("no user ") + kTestUser +
                             " to run the compositor as (scripts/setup.sh test creates it)");
  return TUser{pw->pw_uid, pw->pw_gid};
}

namespace {

// Whether every user may read Path and enter each folder above it.
bool ReachableByAll(const std::filesystem::path& Path) {
  struct stat status = {};
  if (stat(Path.c_str(), &status) != 0 || !(status.st_mode & S_IROTH)) return false;
  // Walks up from the file's folder. The root is its own parent, so after checking it the loop
  // moves to an empty path to stop. For /root/build/t it tests /root/build, then /root, where a
  // mode of 0700 lacks S_IXOTH and gives false.
  for (std::filesystem::path dir = Path.parent_path(); !dir.empty();
       dir = dir == dir.root_path() ? std::filesystem::path() : dir.parent_path())
    if (stat(dir.c_str(), &status) != 0 || !(status.st_mode & S_IXOTH)) return false;
  return true;
}

// Path as the test user can read it: itself, or where the build or the sources lie in a folder
// only root may enter (a clone under /root, or in mktemp -d's folder), a copy under the same name
// in a folder of this process's own that every user may read. Made once for each file.
std::string ForTestUserFile(const std::string& Path) {
  // Arguments that aren't absolute paths of regular files, such as option names, numbers or
  // relative paths, pass through unchanged. That lets AsTestUser offer it each argument without
  // knowing which ones are files.
  if (Path.empty() || Path[0] != '/' || !std::filesystem::is_regular_file(Path) ||
      ReachableByAll(Path))
    return Path;
  // The copies go with the process.
  struct TFolder {
    std::filesystem::path Path =
        std::filesystem::temp_directory_path() / ("midline-test-files-" + std::to_string(getpid()));
    ~TFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  };
  // Static, so the folder's name is fixed at the first copy and its destructor removes the whole
  // tree when the process exits normally.
  static const TFolder folder;
  static std::map<std::string, std::string> copies;
  // A file already copied keeps its first copy, so a change to the original later in the same
  // process isn't picked up.
  if (auto it = copies.find(Path); it != copies.end()) return it->second;
  // Each copy gets a numbered folder of its own, so files with equal names don't collide:
  // /root/a/x.supp becomes 0/x.supp and /root/b/x.supp becomes 1/x.supp, and both keep the name
  // their user expects.
  const std::filesystem::path dir = folder.Path / std::to_string(copies.size());
  std::filesystem::create_directories(dir);
  // Opens each folder from the copy's own up to, but not including, the temporary directory. The
  // umask may have created them closed to others, and one closed folder would hide the copy.
  for (std::filesystem::path d = dir; d != std::filesystem::temp_directory_path();
       d = d.parent_path())
    chmod(d.c_str(), 0755);
  const std::filesystem::path copy = dir / std::filesystem::path(Path).filename();
  std::filesystem::copy_file(Path, copy, std::filesystem::copy_options::overwrite_existing);
  // The execute bit matters as well as the read bit, because the copied file may be the program
  // that is to be run.
  chmod(copy.c_str(), 0755);
  return copies[Path] = copy;
}

}  // namespace

void ForTestUser(TProcess::TEnvironment& Env) {
  if (!TestUser()) return;
  // The sanitizers' suppressions, which LSAN_OPTIONS names (as "suppressions=FILE:...").
  constexpr std::string_view kName = "LSAN_OPTIONS", kKey = "suppressions=";
  // An entry in Env wins over the inherited variable, even one holding nullopt: options is then
  // empty and the function returns with that entry untouched.
  auto given =
      std::find_if(Env.begin(), Env.end(), [&](const auto& E) { return E.first == kName; });
  const char* inherited = std::getenv(kName.data());
  std::optional<std::string> options = given != Env.end() ? given->second
                                       : inherited        ? std::optional<std::string>(inherited)
                                                          : std::nullopt;
  if (!options) return;
  const std::size_t start = options->find(kKey);
  if (start == std::string::npos) return;
  // The file name runs from after the key to the next colon or the end of the string. In
  // "suppressions=/root/l.supp:verbosity=1" from is 13 and to is 25, so only "/root/l.supp" is
  // replaced. Without a colon, find gives npos and min turns it into the size.
  const std::size_t from = start + kKey.size(),
                    to = std::min(options->find(':', from), options->size());
  *options = options->substr(0, from) + ForTestUserFile(options->substr(from, to - from)) +
             options->substr(to);
  // The old entry is dropped first so that Env holds the name once; options is a copy and survives
  // the erase.
  if (given != Env.end()) Env.erase(given);
  Env.push_back({std::string(kName), *options});
}

std::vector<std::string> AsTestUser(std::vector<std::string> Argv) {
  auto user = TestUser();
  if (!user) return Argv;
  // The files the command names, as itself or as an option's value (--suppressions=FILE).
  for (std::string& arg : Argv) {
    // Only arguments beginning with "--" are split at the equals sign. Any other argument is tried
    // as a path in full, so a path that contains "=" stays whole.
    const std::size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    if (eq == std::string::npos)
      arg = ForTestUserFile(arg);
    else
      arg = arg.substr(0, eq + 1) + ForTestUserFile(arg.substr(eq + 1));
  }
  // Inserted after the loop, so setpriv's own arguments aren't examined as files. --clear-groups
  // drops root's supplementary groups, and "--" keeps the command's options from being read as
  // setpriv's. Setpriv then executes the command in its own place, so the process id is the
  // command's.
  Argv.insert(Argv.begin(), {"setpriv", "--reuid=" + std::to_string(user->Uid),
                             "--regid=" + std::to_string(user->Gid), "--clear-groups", "--"});
  return Argv;
}

std::string MakeRuntimeDir() {
  std::string dir = std::filesystem::temp_directory_path() / "midline-wayland-XXXXXX";
  // mkdtemp writes the chosen name over the XXXXXX inside dir itself, which is why it gets the
  // string's writable buffer.
  if (!mkdtemp(dir.data())) throw std::runtime_error("cannot make a runtime directory");
  // mkdtemp leaves the directory to its creator. As root it must change hands, or the compositor
  // could not create its sockets there.
  if (auto user = TestUser())
    if (chown(dir.c_str(), user->Uid, user->Gid) != 0)
      throw std::runtime_error("cannot hand the runtime directory to " + std::string(kTestUser));
  chmod(dir.c_str(), 0700);
  return dir;
}

std::string FindEntry(const std::string& Dir, const std::string& Prefix,
                      const std::string& NotSuffix) {
  std::string found;
  if (DIR* d = opendir(Dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The suffix test matters for Wayland sockets: "wayland-1" has a "wayland-1.lock" beside it,
      // which nobody can connect to.
      if (name.starts_with(Prefix) && !name.ends_with(NotSuffix)) found = name;
    }
    closedir(d);
  }
  // Empty both when nothing matched and when the directory could not be opened, so callers can
  // poll until a name appears.
  return found;
}

std::set<std::string> Globals(const std::string& SocketPath) {
  wl_display* display = wl_display_connect(SocketPath.c_str());
  if (!display) throw std::runtime_error("the test cannot connect to " + SocketPath);
  std::set<std::string> names;
  // Collects interface names in the set passed as user data; an interface offered several times,
  // such as one wl_output for each monitor, appears once. Removals are ignored, since the
  // connection lasts for a single round trip.
  static const wl_registry_listener listener{
      [](void* Names, wl_registry*, std::uint32_t, const char* Interface, std::uint32_t) {
        static_cast<std::set<std::string>*>(Names)->insert(Interface);
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &names);
  // The compositor announces its globals before it answers the round trip's sync, so names is
  // filled when this returns. The listener has to be attached before it.
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return names;
}

// Parses a binary PPM (P6, maxval 255) as grim writes it.
TImage ReadPpm(const std::string& Data) {
  std::istringstream in(Data);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Exactly one whitespace byte separates the header from the pixels. Reading it by hand leaves
  // tellg at the first pixel byte; skipping whitespace with >> could swallow pixels whose value
  // happens to be a space or newline.
  in.get();
  if (magic != "P6" || width <= 0 || height <= 0 || max != 255)
    throw std::runtime_error("not a PPM picture: " + Data.substr(0, 40));
  TImage image;
  image.Width = width;
  image.Height = height;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  // Each pixel takes three bytes, so 1920x1440 needs 8294400 after the header. The check comes
  // before the loop, which reads without bounds checks.
  if (Data.size() < start + 3 * count) throw std::runtime_error("a PPM picture cut short");
  image.Pixels.resize(count);
  const auto* p = reinterpret_cast<const unsigned char*>(Data.data() + start);
  // Packs each pixel as 0x00RRGGBB: the bytes 20 40 60 in hex become 0x204060.
  for (std::size_t i = 0; i < count; ++i, p += 3)
    image.Pixels[i] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  return image;
}

namespace {

TRect RectOf(const nlohmann::json& R) {
  return {R.at("x").get<int>(), R.at("y").get<int>(), R.at("width").get<int>(),
          R.at("height").get<int>()};
}

// Walks sway's tree depth first and appends matching windows to Out, a parent before its children.
// Outputs, workspaces and plain containers carry no pid, so they are passed over but still
// descended into.
void Collect(const nlohmann::json& Node, const std::string& Title, std::vector<TToplevel>& Out) {
  const bool isView = Node.contains("pid") && Node.contains("window_rect");
  if (isView && (Title.empty() || Node.value("name", "") == Title)) {
    TToplevel t;
    t.Id = Node.at("id").get<long>();
    t.Title = Node.value("name", "");
    // sway gives null here for X11 clients, so the type is checked and AppId stays empty for them.
    if (Node.contains("app_id") && Node["app_id"].is_string()) t.AppId = Node["app_id"];
    t.Shell = Node.value("shell", "");
    t.Pid = Node.at("pid").get<pid_t>();
    const TRect outer = RectOf(Node.at("rect"));
    const TRect inner = RectOf(Node.at("window_rect"));
    // window_rect is relative to rect, so the origins add up: a rect at 100,50 with a window_rect
    // at 2,25 puts the content at 102,75.
    t.Content = {outer.Left + inner.Left, outer.Top + inner.Top, inner.Width, inner.Height};
    Out.push_back(t);
  }
  // sway lists floating windows apart from tiled ones. The configuration in StartSway floats every
  // window, so searching "nodes" alone would miss them.
  for (const char* children : {"nodes", "floating_nodes"})
    if (Node.contains(children))
      for (const auto& child : Node[children]) Collect(child, Title, Out);
}

// Milliseconds for input events, from a clock that doesn't jump back. The protocol's field has 32
// bits, so the value wraps after about 49.7 days; only differences between stamps mean anything.
std::uint32_t Now() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// ---- TCompositor ----

TCompositor::TCompositor(TKind Kind, const TProcess::TEnvironment& Extra) : FKind(Kind) {
  if (Kind == Sway) {
    FRuntimeDir = MakeRuntimeDir();
    // The destructor doesn't run for an object whose constructor throws, so the process and
    // directory are released here. The process goes first, so that it isn't using the directory
    // while it is removed.
    try {
      StartSway(Extra);
    } catch (...) {
      FProcess.reset();
      std::filesystem::remove_all(FRuntimeDir);
      throw;
    }
  } else {
    // Weston gets a sway of its own, and Extra goes to that sway rather than to weston. If
    // StartWeston throws, the FParent member is still destroyed and cleans up the sway and the
    // directory.
    FParent = std::make_unique<TCompositor>(Sway, Extra);
    StartWeston(*FParent);
  }
}

TCompositor::~TCompositor() {
  // Ends this compositor before anything it depends on: weston stops while its host sway still
  // runs, and sway stops before its directory is removed.
  FProcess.reset();
  std::error_code ignored;
  // Weston shares its sway's directory, which goes with that sway.
  if (!FParent) std::filesystem::remove_all(FRuntimeDir, ignored);
}

void TCompositor::StartSway(const TProcess::TEnvironment& Extra) {
  // No bar, wallpaper, gaps, borders or X server; every window floats at the size it asks for.
  const std::string config = FRuntimeDir + "/config";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // sway starts and reads it.
  std::ofstream(config) << "xwayland disable\n"
                           "default_border none\n"
                           "default_floating_border none\n"
                           "gaps inner 0\n"
                           "for_window [title=\".*\"] floating enable\n"
                           "focus_on_window_activation focus\n"
                           "output HEADLESS-1 mode 1920x1440 position 0 0 bg #204060 solid_color\n";
  if (auto user = TestUser()) chown(config.c_str(), user->Uid, user->Gid);
  // The nullopt entries take away the variables of any desktop session the test runs in, so that
  // sway doesn't pick up its displays or IPC socket.
  TProcess::TEnvironment env{{"XDG_RUNTIME_DIR", FRuntimeDir}, {"HOME", FRuntimeDir},
                             {"WLR_BACKENDS", "headless"},     {"WLR_RENDERER", "pixman"},
                             {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WAYLAND_DISPLAY", std::nullopt},
                             {"DISPLAY", std::nullopt},        {"SWAYSOCK", std::nullopt}};
  env.insert(env.end(), Extra.begin(), Extra.end());
  FProcess = std::make_unique<TProcess>(AsTestUser({"sway", "-c", config}), env);
  // Also stops waiting when sway exits, so a failed start is reported promptly instead of after
  // the timeout. As up is then true as well, the names are checked again below.
  const bool up = WaitUntil([&] {
    FSocket = FindEntry(FRuntimeDir, "wayland-");
    FIpc = FindEntry(FRuntimeDir, "sway-ipc.");
    return (!FSocket.empty() && !FIpc.empty()) || !FProcess->Running();
  });
  if (!up || FSocket.empty() || FIpc.empty())
    throw std::runtime_error("sway did not start: " + FProcess->Stderr());
  // The IPC socket is kept as a full path for swaymsg -s, while FSocket stays a bare name, the
  // form WAYLAND_DISPLAY takes beside XDG_RUNTIME_DIR.
  FIpc = FRuntimeDir + "/" + FIpc;
  // Answers once its configuration has been applied. The IPC socket's file comes before sway
  // listens on it: a loaded machine may see a refused connection first.
  WaitUntil([&] {
    try {
      // 1920 is the width set in the configuration above, at scale 1; changing the mode there
      // means changing it here. Output throws while swaymsg cannot connect, which counts as not
      // ready.
      return Output().Rect.Width == 1920;
    } catch (const std::runtime_error&) {
      return false;
    }
  });
}

void TCompositor::StartWeston(const TCompositor& Parent) {
  // Weston in a window of its own on the headless sway: input reaches it through sway's seat,
  // and its picture is read back through sway's screen.
  // No animations, panel or wallpaper: windows appear at once on a plain background.
  const std::string config = Parent.FRuntimeDir + "/weston.ini";
  std::ofstream(config) << "[core]\nidle-time=0\n"
                           "[shell]\nanimation=none\nclose-animation=none\n"
                           "startup-animation=none\nfocus-animation=none\npanel-position=none\n"
                           "background-color=0xff204060\n";
  if (auto user = TestUser()) chown(config.c_str(), user->Uid, user->Gid);
  FProcess = Parent.Run({"weston", "--backend=wayland-backend.so", "--use-pixman", "--width=1200",
                         "--height=916", "--socket=wayland-weston", "--config=" + config});
  // Set before the wait below, since SocketPath joins this directory and FSocket.
  FRuntimeDir = Parent.FRuntimeDir;  // its socket goes beside sway's
  FSocket = "wayland-weston";
  // Clients need the socket, while input and screenshots need weston's window to be on sway's
  // screen. Any window will do as proof, because weston is the first client of this new sway.
  const bool up = WaitUntil(
      [&] { return std::filesystem::exists(SocketPath()) && !Toplevels(Parent).empty(); });
  if (!up) throw std::runtime_error("weston did not start: " + FProcess->Stderr());
}

TProcess::TEnvironment TCompositor::ClientEnvironment() const {
  return {{"XDG_RUNTIME_DIR", FRuntimeDir},
          {"WAYLAND_DISPLAY", FSocket},
          {"HOME", FRuntimeDir},
          {"DISPLAY", std::nullopt}};
}

std::unique_ptr<TProcess> RunAsTestUser(std::vector<std::string> Argv, TProcess::TEnvironment Base,
                                        const TProcess::TEnvironment& Changes) {
  for (const auto& change : Changes) {  // a later change of a name replaces the earlier one
    // Removing the old entry first leaves one entry for each name. A nullopt change is kept as an
    // entry too, so it still asks for the variable's removal.
    std::erase_if(Base, [&](const auto& E) { return E.first == change.first; });
    Base.push_back(change);
  }
  // Comes after the merge, so that it sees the LSAN_OPTIONS the program will really get.
  ForTestUser(Base);
  return std::make_unique<TProcess>(AsTestUser(std::move(Argv)), Base);
}

std::unique_ptr<TProcess> TCompositor::Run(std::vector<std::string> Argv,
                                           const TProcess::TEnvironment& Env) const {
  return RunAsTestUser(std::move(Argv), ClientEnvironment(), Env);
}

std::string TCompositor::Swaymsg(const std::vector<std::string>& Args) const {
  // Only sway speaks this IPC, so for weston the questions and commands go to the host. Tree then
  // shows weston's own window, not the windows of weston's clients.
  const TCompositor& sway = FParent ? *FParent : *this;
  std::vector<std::string> argv{"swaymsg", "-s", sway.FIpc};
  argv.insert(argv.end(), Args.begin(), Args.end());
  TProcess p(argv);
  const std::optional<int> code = p.Wait();
  // code is an optional, and an empty one also differs from 0, so a wait that yields no exit code
  // throws as well.
  if (code != 0) throw std::runtime_error("swaymsg failed: " + p.Stdout() + p.Stderr());
  return p.Stdout();
}

void TCompositor::Command(const std::string& Command) const {
  Swaymsg({Command});
}

nlohmann::json TCompositor::Tree() const {
  return nlohmann::json::parse(Swaymsg({"-r", "-t", "get_tree"}));
}

TCompositor::TOutput TCompositor::Output() const {
  const nlohmann::json outputs = nlohmann::json::parse(Swaymsg({"-r", "-t", "get_outputs"}));
  // With no output yet the result is an empty default, which the wait in StartSway treats as not
  // ready.
  if (outputs.empty()) return {};
  // Reports the first output only. Its rect is in logical units: the 1920x1440 mode at scale 2
  // gives 960x720.
  return {RectOf(outputs[0].at("rect")), outputs[0].value("scale", 1.0)};
}

TImage TCompositor::Screenshot(const TRect& R) const {
  const TCompositor& sway = FParent ? *FParent : *this;
  // grim's form for a region is "X,Y WxH", for example "10,20 300x200". For weston these are
  // coordinates on the host sway's layout.
  const std::string geometry = std::to_string(R.Left) + "," + std::to_string(R.Top) + " " +
                               std::to_string(R.Width) + "x" + std::to_string(R.Height);
  TProcess grim({"grim", "-t", "ppm", "-g", geometry, "-"},
                {{"XDG_RUNTIME_DIR", sway.FRuntimeDir}, {"WAYLAND_DISPLAY", sway.FSocket}});
  if (grim.Wait() != 0) throw std::runtime_error("grim failed: " + grim.Stderr());
  return ReadPpm(grim.Stdout());
}

void TCompositor::Kill() {
  if (FProcess && FProcess->Running()) kill(FProcess->Pid(), SIGKILL);
  // Waits for the process to be gone before returning. FProcess is kept, so Running and the
  // captured output still work, and the directory stays until the destructor.
  if (FProcess) FProcess->Wait();
}

std::vector<TToplevel> Toplevels(const TCompositor& C, const std::string& Title) {
  std::vector<TToplevel> found;
  Collect(C.Tree(), Title, found);
  return found;
}

std::optional<TToplevel> WaitForToplevel(const TCompositor& C, const std::string& Title,
                                         milliseconds Timeout) {
  std::optional<TToplevel> found;
  WaitUntil(
      [&] {
        const std::vector<TToplevel> all = Toplevels(C, Title);
        // A window can be in the tree before it has a size, so a width of zero counts as not there
        // yet. Only the first match is looked at.
        if (!all.empty() && all[0].Content.Width > 0) found = all[0];
        return found.has_value();
      },
      Timeout);
  return found;
}

// ---- TSeat ----

struct TSeat::TState {
  wl_display* Display = nullptr;
  wl_registry* Registry = nullptr;
  wl_seat* Seat = nullptr;
  zwlr_virtual_pointer_manager_v1* PointerManager = nullptr;
  zwp_virtual_keyboard_manager_v1* KeyboardManager = nullptr;
  zwlr_virtual_pointer_v1* Pointer = nullptr;
  zwp_virtual_keyboard_v1* Keyboard = nullptr;
  const TCompositor* Compositor = nullptr;
  // The keyboard's keymap and state, from which it tells its modifiers and layout.
  xkb_context* Xkb = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* State = nullptr;

  // A full round trip rather than a plain flush: when it returns, the compositor has handled every
  // request sent before it. A protocol error or lost connection makes it negative, and so surfaces
  // at the step that caused it.
  void Flush() {
    if (wl_display_roundtrip(Display) < 0)
      throw std::runtime_error("the test's seat lost its compositor");
  }
};

namespace {

// Called from within the constructor's first round trip, once for each global. It binds the first
// seat and the two managers at version 1, and leaves the pointer of a missing interface null for
// the constructor to check.
void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  auto& s = *static_cast<TSeat::TState*>(Data);
  const std::string_view interface = Interface;
  if (interface == wl_seat_interface.name && !s.Seat)
    s.Seat = static_cast<wl_seat*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  if (interface == zwlr_virtual_pointer_manager_v1_interface.name)
    s.PointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  if (interface == zwp_virtual_keyboard_manager_v1_interface.name)
    s.KeyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(Registry, Name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// Compiles the keymap of Layouts and Options and hands it to the keyboard, as text in a sealed
// memory file, as the keyboard protocol takes it.
void UploadKeymap(TSeat::TState& S, const std::string& Layouts, const std::string& Options) {
  const xkb_rule_names names{"evdev", "pc105", Layouts.c_str(), "", Options.c_str()};
  xkb_keymap* keymap = xkb_keymap_new_from_names(S.Xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) throw std::runtime_error("cannot compile the keymap " + Layouts);
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  // The terminating NUL is counted, written and announced, since the keymap is passed as a C
  // string.
  const std::size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("midline-test-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
    throw std::runtime_error("cannot write the keymap");
  std::free(text);
  zwp_virtual_keyboard_v1_keymap(S.Keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  // libwayland duplicates the descriptor when it queues the request, so this one can be closed
  // before anything is flushed.
  close(fd);
  // The old state belongs to the old keymap and is replaced with it. The new one starts with no
  // modifiers and the first layout, so keys held earlier are forgotten.
  if (S.State) xkb_state_unref(S.State);
  if (S.Keymap) xkb_keymap_unref(S.Keymap);
  S.Keymap = keymap;
  S.State = xkb_state_new(keymap);
}

}  // namespace

TSeat::TSeat(const TCompositor& C) : F(std::make_unique<TState>()) {
  // Only the address is kept, and MoveTo asks it for the layout, so the compositor object must
  // outlive the seat.
  F->Compositor = &C;
  F->Display = wl_display_connect(C.SocketPath().c_str());
  if (!F->Display) throw std::runtime_error("the test cannot connect to " + C.SocketPath());
  F->Registry = wl_display_get_registry(F->Display);
  wl_registry_add_listener(F->Registry, &kRegistryListener, F.get());
  F->Flush();
  if (!F->Seat || !F->PointerManager || !F->KeyboardManager)
    throw std::runtime_error("the compositor offers no virtual pointer or keyboard");
  F->Pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(F->PointerManager, F->Seat);
  F->Keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(F->KeyboardManager, F->Seat);
  F->Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // The virtual keyboard protocol treats a key sent before any keymap as an error, so one is
  // uploaded before the seat can be used.
  UploadKeymap(*F, "us", "");
  F->Flush();
}

void TSeat::UseKeymap(const std::string& Layouts, const std::string& Options) {
  UploadKeymap(*F, Layouts, Options);
  F->Flush();
}

TSeat::~TSeat() {
  if (F->Keyboard) zwp_virtual_keyboard_v1_destroy(F->Keyboard);
  if (F->State) xkb_state_unref(F->State);
  if (F->Keymap) xkb_keymap_unref(F->Keymap);
  if (F->Xkb) xkb_context_unref(F->Xkb);
  if (F->Pointer) zwlr_virtual_pointer_v1_destroy(F->Pointer);
  if (F->PointerManager) zwlr_virtual_pointer_manager_v1_destroy(F->PointerManager);
  // Version 1 of this manager has no destroy request, so only the client's proxy is freed.
  if (F->KeyboardManager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(F->KeyboardManager));
  if (F->Seat) wl_seat_destroy(F->Seat);
  wl_registry_destroy(F->Registry);
  // Lets the compositor handle the destroy requests before the connection closes. Flush isn't used
  // here because it throws, and a destructor that throws ends the program; after Kill the round
  // trip simply fails.
  wl_display_roundtrip(F->Display);
  wl_display_disconnect(F->Display);
}

void TSeat::MoveTo(int X, int Y) {
  // Absolute positions are fractions of the whole layout, whose size changes with the scale.
  const TRect layout = F->Compositor->Output().Rect;
  // The compositor scales X over the width given here. With a layout 960 wide at scale 2, X = 480
  // is half way, device pixel 960. Positions left of or above the layout are clamped to 0, as a
  // negative value would become a huge unsigned one.
  zwlr_virtual_pointer_v1_motion_absolute(
      F->Pointer, Now(), static_cast<std::uint32_t>(std::max(0, X - layout.Left)),
      static_cast<std::uint32_t>(std::max(0, Y - layout.Top)),
      static_cast<std::uint32_t>(layout.Width), static_cast<std::uint32_t>(layout.Height));
  // Marks the end of one group of pointer events; the compositor passes them on as a unit.
  zwlr_virtual_pointer_v1_frame(F->Pointer);
  F->Flush();
}

void TSeat::Button(unsigned Code, bool Down) {
  zwlr_virtual_pointer_v1_button(
      F->Pointer, Now(), Code,
      Down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(F->Pointer);
  F->Flush();
}

void TSeat::Press() {
  Button(BTN_LEFT, true);
}
void TSeat::Release() {
  Button(BTN_LEFT, false);
}

void TSeat::Click(int X, int Y) {
  // Each step makes its own round trip, so the pointer has arrived before the button goes down.
  MoveTo(X, Y);
  Press();
  Release();
}

void TSeat::RightClick(int X, int Y) {
  MoveTo(X, Y);
  Button(BTN_RIGHT, true);
  Button(BTN_RIGHT, false);
}

namespace {

// A virtual keyboard tells its modifiers and layout itself, after the key, as a compositor does
// for a real one: as its keymap's state has them once the key went down or up (Shift held,
// NumLock locked), and only when they changed.
void TellState(TSeat::TState& S, unsigned Code, bool Down) {
  const auto mods = [&](xkb_state_component C) { return xkb_state_serialize_mods(S.State, C); };
  const auto before = std::array{mods(XKB_STATE_MODS_DEPRESSED), mods(XKB_STATE_MODS_LATCHED),
                                 mods(XKB_STATE_MODS_LOCKED),
                                 xkb_state_serialize_layout(S.State, XKB_STATE_LAYOUT_LOCKED)};
  // XKB key codes are the Linux codes plus 8: KEY_LEFTSHIFT, 42, is looked up as 50.
  xkb_state_update_key(S.State, Code + 8, Down ? XKB_KEY_DOWN : XKB_KEY_UP);
  const auto after = std::array{mods(XKB_STATE_MODS_DEPRESSED), mods(XKB_STATE_MODS_LATCHED),
                                mods(XKB_STATE_MODS_LOCKED),
                                xkb_state_serialize_layout(S.State, XKB_STATE_LAYOUT_LOCKED)};
  // Pressing Shift changes the depressed mask, so a modifiers request follows; pressing A while it
  // is held changes nothing, so none is sent. Releasing Shift changes the mask back and sends
  // another.
  if (after != before)
    zwp_virtual_keyboard_v1_modifiers(S.Keyboard, after[0], after[1], after[2], after[3]);
}

}  // namespace

void TSeat::KeyDown(unsigned Code) {
  zwp_virtual_keyboard_v1_key(F->Keyboard, Now(), Code, WL_KEYBOARD_KEY_STATE_PRESSED);
  TellState(*F, Code, true);
  F->Flush();
}

void TSeat::KeyUp(unsigned Code) {
  zwp_virtual_keyboard_v1_key(F->Keyboard, Now(), Code, WL_KEYBOARD_KEY_STATE_RELEASED);
  TellState(*F, Code, false);
  F->Flush();
}

// Index counts from 0 in the keymap's layouts: after UseKeymap("us,ru"), 1 is ru.
void TSeat::LockLayout(unsigned Index) {
  const auto mods = [&](xkb_state_component C) { return xkb_state_serialize_mods(F->State, C); };
  const xkb_mod_mask_t depressed = mods(XKB_STATE_MODS_DEPRESSED);
  const xkb_mod_mask_t latched = mods(XKB_STATE_MODS_LATCHED);
  const xkb_mod_mask_t locked = mods(XKB_STATE_MODS_LOCKED);
  // This call replaces all the components at once, so the modifiers read above are passed back in
  // to survive the switch. Updating the local state too keeps later TellState calls from
  // announcing the former layout.
  xkb_state_update_mask(F->State, depressed, latched, locked, 0, 0, Index);
  zwp_virtual_keyboard_v1_modifiers(F->Keyboard, depressed, latched, locked, Index);
  F->Flush();
}

void TSeat::Key(unsigned Code) {
  KeyDown(Code);
  KeyUp(Code);
}

}  // namespace wldriver
