// SPDX-License-Identifier: MIT
// The arm64 package installed with apt into a fresh minimal arm64 Debian 12 or 13 (the root named
// by MIDLINE_ROOT, made by root.sh): every library the program needs comes with it, and the program
// there, run through qemu by binfmt_misc, draws the line on the host's Xvfb and under a headless
// sway of the test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/PlottedLine.h"
#include "tests/wayland/driver/WaylandDriver.h"
#include "tests/x11/X11Test.h"

namespace {

using namespace std::chrono_literals;

const std::string kRoot = std::getenv("MIDLINE_ROOT") ? std::getenv("MIDLINE_ROOT") : "";
// Everything in the root is emulated, the loader and the program's libraries included.
constexpr std::chrono::milliseconds kEmulatedPatience = 30s;

// A command inside the root, with its own /proc (the program reads its own path there); the mount
// ends with the command.
std::vector<std::string> InRoot(const std::vector<std::string>& Command) {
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

struct TRun {
  std::optional<int> Code;
  std::string Out, Err;
};

TRun RunIn(const std::vector<std::string>& Argv) {
  xdriver::TProcess p(Argv);
  TRun r;
  r.Code = p.Wait(kEmulatedPatience);
  r.Out = p.Stdout();
  r.Err = p.Stderr();
  return r;
}

// Each library the program links, and each it loads itself, is the root's arm64 one.
TEST(Arm64DebianRoot, ResolvesEveryLibraryOfTheProgramToTheRootsArm64Ones) {
  ASSERT_NE(kRoot, "") << "MIDLINE_ROOT names no root";
  const TRun ldd = RunIn(InRoot({"ldd", "/usr/bin/midline"}));
  EXPECT_EQ(ldd.Code, 0) << ldd.Err;
  EXPECT_NE(ldd.Out.find("/aarch64-linux-gnu/libfontconfig.so.1"), std::string::npos) << ldd.Out;
  EXPECT_EQ(ldd.Out.find("not found"), std::string::npos) << ldd.Out;
  const TRun cache = RunIn(InRoot({"ldconfig", "-p"}));
  ASSERT_EQ(cache.Code, 0) << cache.Err;
  auto cached = [&](const std::string& Soname) {
    return cache.Out.find("\t" + Soname + " (libc6,AArch64)") != std::string::npos;
  };
  for (const char* soname : {"libX11.so.6", "libXft.so.2", "libXcursor.so.1",
                             "libwayland-client.so.0", "libxkbcommon.so.0", "libsystemd.so.0"})
    EXPECT_TRUE(cached(soname)) << soname << " not in the root:\n" << cache.Out;
  // Debian 12 has the one, 13 the other.
  EXPECT_TRUE(cached("libunistring.so.5") || cached("libunistring.so.2"))
      << "no libunistring in the root:\n"
      << cache.Out;
}

class Arm64InDebianRoot : public x11test::OnXvfb {
 protected:
  void SetUp() override { Patience = kEmulatedPatience; }
};

// The X server is the host's: the program reaches it through its abstract socket, which a chroot
// does not hide.
TEST_F(Arm64InDebianRoot, TheInstalledProgramDrawsTheLineOnXvfbAndClosesWithZero) {
  const std::vector<std::string> argv = InRoot({"/usr/bin/midline"});
  ASSERT_NO_FATAL_FAILURE(Start(argv[0], {argv.begin() + 1, argv.end()}));
  EXPECT_EQ(x11test::Differences(Picture(), {}), "");
  Display.Click(Button);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return x11test::Differences(Picture(), x11test::Line()) == "";
  })) << x11test::Differences(Picture(), x11test::Line());
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

// Under sway, whose runtime directory is bound into the root: WAYLAND_DISPLAY names the socket by
// its path there, and the program is a native client.
TEST(Arm64DebianRoot, TheInstalledProgramDrawsTheLineOnSwayAndClosesWithZero) {
  ASSERT_NE(kRoot, "") << "MIDLINE_ROOT names no root";
  wldriver::TCompositor sway;
  wldriver::TSeat seat(sway);
  seat.MoveTo(1900, 1400);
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
      sway.RuntimeDir()};
  xdriver::TProcess program(argv, {{"WAYLAND_DISPLAY", "/run/midline-wayland/" + sway.Socket()},
                                   {"XDG_RUNTIME_DIR", std::nullopt},
                                   {"DISPLAY", std::nullopt}});
  const std::optional<wldriver::TToplevel> form =
      wldriver::WaitForToplevel(sway, "Form1", kEmulatedPatience);
  ASSERT_TRUE(form) << program.Stderr();
  EXPECT_EQ(form->AppId, "midline");
  constexpr wldriver::TRect kButton{512, 88, 75, 25};
  const wldriver::TRect& c = form->Content;
  std::string d;
  ASSERT_TRUE(xdriver::WaitUntil(
      [&] { return (d = PictureDifferences(sway.Screenshot(c), {}, {kButton}, 0xF0F0F0)).empty(); },
      kEmulatedPatience))
      << d;
  seat.Click(c.Left + kButton.Left + 10, c.Top + kButton.Top + 10);
  seat.MoveTo(1900, 1400);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return (d = PictureDifferences(sway.Screenshot(c), ButtonLine(), {kButton}, 0xF0F0F0)).empty();
  })) << d;
  sway.Command("[con_id=" + std::to_string(form->Id) + "] kill");
  EXPECT_EQ(program.Wait(kEmulatedPatience), 0) << program.Stderr();
}

}  // namespace
