// SPDX-License-Identifier: MIT
// The Debian package installed with apt into a fresh minimal Debian (the root named by
// MIDLINE_ROOT: either release, with or without what the package recommends): every library the
// program needs comes with it, at the versions the package names, and the program runs there and
// draws the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "tests/install/InstallSupport.h"
#include "tests/support/Pictures.h"
#include "tests/support/PlottedLine.h"
#include "tests/wayland/driver/WaylandDriver.h"

namespace installtest {
namespace {

const std::string kRoot = std::getenv("MIDLINE_ROOT") ? std::getenv("MIDLINE_ROOT") : "";

// A command inside the Debian root, with its own /proc (the program reads its own path there);
// the mount ends with the command.
std::vector<std::string> InRoot(std::vector<std::string> Command) {
  std::vector<std::string> argv = {"unshare",
                                   "--mount",
                                   "--fork",
                                   "--kill-child",
                                   "sh",
                                   "-c",
                                   "mount -t proc proc \"$0/proc\" && exec chroot \"$0\" \"$@\"",
                                   kRoot};
  argv.insert(argv.end(), Command.begin(), Command.end());
  return argv;
}

// What the program links, ldd resolves; what it loads itself and depends on (Xlib and Xft to try
// X11, libunistring for a title beyond ASCII), the loader's cache has.
TEST(FreshDebian, ResolvesEveryLibraryOfTheProgram) {
  ASSERT_NE(kRoot, "") << "MIDLINE_ROOT names no root";
  const TRun ldd = RunTool(InRoot({"ldd", "/usr/bin/midline"}));
  EXPECT_EQ(ldd.Code, 0) << ldd.Err;
  EXPECT_NE(ldd.Out.find("libfontconfig.so.1 => /"), std::string::npos) << ldd.Out;
  EXPECT_EQ(ldd.Out.find("not found"), std::string::npos) << ldd.Out;
  const TRun cache = RunTool(InRoot({"ldconfig", "-p"}));
  EXPECT_EQ(cache.Code, 0) << cache.Err;
  auto cached = [&](const std::string& Soname) {
    return cache.Out.find("\t" + Soname + " (") != std::string::npos;
  };
  for (const char* soname : {"libX11.so.6", "libXft.so.2"})
    EXPECT_TRUE(cached(soname)) << soname << " not in the fresh root:\n" << cache.Out;
  EXPECT_TRUE(cached("libunistring.so.5") || cached("libunistring.so.2"))
      << "no libunistring in the fresh root:\n"
      << cache.Out;
}

TEST(FreshDebian, NamesTheLibrariesItLoadsAtTheVersionsOfThisRelease) {
  const std::string deb = PackagePath();
  ASSERT_NE(deb, "");
  ExpectNamesTheLibrariesItLoads(deb, kRoot + "/usr/bin/midline", kRoot);
}

// Where the package's recommends are not installed, a user in a Wayland session is told which
// package brings the missing library, not to find a session: a socket where a compositor would
// listen is enough for the program to try Wayland.
TEST(FreshDebian, WithoutTheWaylandLibrariesSaysWhichPackageToInstall) {
  if (std::filesystem::exists(kRoot + "/usr/lib/x86_64-linux-gnu/libwayland-client.so.0"))
    GTEST_SKIP() << "the Wayland libraries are installed in " << kRoot;
  const std::string runtime = kRoot + "/tmp/midline-runtime";
  std::filesystem::create_directories(runtime);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Bound by its name in the runtime directory: the root may lie deeper than a socket's whole
  // path may be long.
  constexpr std::string_view kName = "wayland-0";
  kName.copy(address.sun_path, kName.size());
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here, 0);
  ASSERT_EQ(chdir(runtime.c_str()), 0);
  unlink(address.sun_path);
  const int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ASSERT_EQ(fchdir(here), 0);
  close(here);
  ASSERT_EQ(bound, 0);
  ASSERT_EQ(listen(listener, 1), 0);
  const TRun run = RunTool(InRoot({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                   "XDG_RUNTIME_DIR=/tmp/midline-runtime", "/usr/bin/midline"}));
  close(listener);
  std::filesystem::remove_all(runtime);
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(run.Err,
            "midline: Cannot open display: DISPLAY is not set; Wayland needs "
            "libwayland-client.so.0, which is not installed (install the package "
            "libwayland-client0)\n");
}

class InFreshDebian : public x11test::OnXvfb {};

// The X server is the host's: the program reaches it through its abstract socket, which a
// chroot does not hide.
TEST_F(InFreshDebian, TheInstalledProgramDrawsTheLineAndClosesWithZero) {
  const std::vector<std::string> argv = InRoot({"/usr/bin/midline"});
  ASSERT_NO_FATAL_FAILURE(Start(argv[0], {argv.begin() + 1, argv.end()}));
  EXPECT_EQ(x11test::Differences(Picture(), {}), "");
  Display.Click(Button);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return x11test::Differences(Picture(), x11test::Line()) == "";
  })) << x11test::Differences(Picture(), x11test::Line());
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

// A library of the root's hidden for one test, where it is installed, and put back after: the
// root's tests run one after another.
class THiddenLibrary {
 public:
  explicit THiddenLibrary(const std::string& Soname)
      : FLibrary(kRoot + "/usr/lib/x86_64-linux-gnu/" + Soname),
        FInstalled(std::filesystem::exists(FLibrary)) {
    if (FInstalled) std::filesystem::rename(FLibrary, FLibrary + ".hidden");
  }
  ~THiddenLibrary() {
    if (FInstalled) std::filesystem::rename(FLibrary + ".hidden", FLibrary);
  }
  THiddenLibrary(const THiddenLibrary&) = delete;
  THiddenLibrary& operator=(const THiddenLibrary&) = delete;

 private:
  std::string FLibrary;
  bool FInstalled;
};

// Without libsystemd.so.0 (which the package recommends) the program runs, and says once on
// stderr that screen readers are not offered the window, and which package brings the library.
TEST_F(InFreshDebian, WithoutLibsystemdSaysOnceThatScreenReadersAreNotOffered) {
  const THiddenLibrary hidden("libsystemd.so.0");
  // A session bus named is where the bridge would start.
  const std::vector<std::string> argv = InRoot({"/usr/bin/midline"});
  ASSERT_NO_FATAL_FAILURE(Start(argv[0], {argv.begin() + 1, argv.end()},
                                {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}}));
  Display.Click(Button);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return x11test::Differences(Picture(), x11test::Line()) == "";
  })) << x11test::Differences(Picture(), x11test::Line());
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
  EXPECT_EQ(Program->Stderr(),
            "midline: Accessibility needs libsystemd.so.0, which is not installed (install the "
            "package libsystemd0); the window is not offered to screen readers\n");
}

// Without libXcursor.so.1 (which the package recommends) and a pointer size named, the program
// runs with the desktop's pointer, and says once on stderr which package brings the library.
TEST_F(InFreshDebian, WithoutLibXcursorSaysOnceThatTheDesktopsPointerIsKept) {
  const THiddenLibrary hidden("libXcursor.so.1");
  const std::vector<std::string> argv = InRoot({"/usr/bin/midline"});
  ASSERT_NO_FATAL_FAILURE(Start(argv[0], {argv.begin() + 1, argv.end()}, {{"XCURSOR_SIZE", "48"}}));
  Display.Click(Button);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return x11test::Differences(Picture(), x11test::Line()) == "";
  })) << x11test::Differences(Picture(), x11test::Line());
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
  EXPECT_EQ(Program->Stderr(),
            "midline: The pointer's theme needs libXcursor.so.1, which is not installed (install "
            "the package libxcursor1); the windows keep the desktop's pointer\n");
}

// The program in the root under a compositor of the test's, whose runtime directory is bound into
// the root: WAYLAND_DISPLAY names the socket by its path there.
std::unique_ptr<xdriver::TProcess> RunOn(const wldriver::TCompositor& C) {
  const std::string socket = "/run/midline-wayland/" + C.Socket();
  const std::vector<std::string> argv = {
      "unshare",
      "--mount",
      "--fork",
      "--kill-child",
      "sh",
      "-c",
      "mkdir -p \"$0/run/midline-wayland\" && mount --bind \"$1\" \"$0/run/midline-wayland\" && "
      "mount -t proc proc \"$0/proc\" && exec chroot \"$0\" /usr/bin/midline",
      kRoot,
      C.RuntimeDir()};
  return std::make_unique<xdriver::TProcess>(
      argv, xdriver::TProcess::TEnvironment{{"WAYLAND_DISPLAY", socket},
                                            {"XDG_RUNTIME_DIR", std::nullopt},
                                            {"DISPLAY", std::nullopt}});
}

// With what the package recommends, the root has the three Wayland client libraries and nothing
// to draw frames with: under sway the program takes sway's frame, under weston it draws its own,
// and on both it is a native client that draws the line.
TEST(FreshDebian, WithOnlyTheWaylandLibrariesTheProgramIsNativeOnSwayAndWeston) {
  if (!std::filesystem::exists(kRoot + "/usr/lib/x86_64-linux-gnu/libwayland-client.so.0"))
    GTEST_SKIP() << "the Wayland libraries are not installed in " << kRoot;
  const TRun cache = RunTool(InRoot({"ldconfig", "-p"}));
  ASSERT_EQ(cache.Code, 0) << cache.Err;
  EXPECT_NE(cache.Out.find("libwayland-client.so.0 ("), std::string::npos) << cache.Out;
  EXPECT_EQ(cache.Out.find("libdecor"), std::string::npos) << cache.Out;
  EXPECT_EQ(cache.Out.find("libgtk"), std::string::npos) << cache.Out;
  constexpr wldriver::TRect kButton{512, 88, 75, 25};
  {
    wldriver::TCompositor sway;
    wldriver::TSeat seat(sway);
    seat.MoveTo(1900, 1400);
    auto program = RunOn(sway);
    const std::optional<wldriver::TToplevel> form = wldriver::WaitForToplevel(sway, "Form1");
    ASSERT_TRUE(form) << program->Stderr();
    EXPECT_EQ(form->Content.Width, 870);
    EXPECT_EQ(form->Content.Height, 640);
    const wldriver::TRect& c = form->Content;
    // Shown before it is clicked: sway's tree has the window (and its place) before sway has
    // applied the place and shows it there, and a click before then goes to what was there.
    EXPECT_TRUE(xdriver::WaitUntil([&] {
      const xdriver::TImage p = sway.Screenshot(c);
      return p.At(kButton.Left, kButton.Top) == 0xFFFFFF &&
             p.At(kButton.Left + kButton.Width - 1, kButton.Top + kButton.Height - 1) == 0x696969;
    })) << "the button is not shown; "
        << program->Stderr();
    seat.Click(c.Left + kButton.Left + 10, c.Top + kButton.Top + 10);
    seat.MoveTo(1900, 1400);
    std::string d;
    EXPECT_TRUE(xdriver::WaitUntil([&] {
      return (d = PictureDifferences(sway.Screenshot(c), ButtonLine(), {kButton}, 0xF0F0F0))
          .empty();
    })) << d;
    sway.Command("[con_id=" + std::to_string(form->Id) + "] kill");
    EXPECT_EQ(program->Wait(), 0) << program->Stderr();
  }
  wldriver::TCompositor weston(wldriver::TCompositor::Weston);
  wldriver::TSeat seat(weston.Host());
  auto program = RunOn(weston);
  const std::optional<wldriver::TToplevel> host = wldriver::WaitForToplevel(weston.Host(), "");
  ASSERT_TRUE(host);
  // The program's own title bar: navy, the layout's width.
  int navy = 0;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const xdriver::TImage p = weston.Screenshot(host->Content);
    navy = static_cast<int>(std::count(p.Pixels.begin(), p.Pixels.end(), 0x000080u));
    return navy > 870 * 20;
  })) << navy
      << " " << program->Stderr();
  EXPECT_TRUE(program->Running()) << program->Stderr();
}

}  // namespace
}  // namespace installtest
