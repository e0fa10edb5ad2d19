// The Debian package installed with apt into a fresh minimal Debian: every library the program
// needs comes with it, and the program runs there and draws the line.
#include <gtest/gtest.h>

#include "tests/install/InstallSupport.h"

namespace installtest {
namespace {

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

TEST(FreshDebian, ResolvesEveryLibraryOfTheProgram) {
  const TRun ldd = RunTool(InRoot({"ldd", "/usr/bin/midline"}));
  EXPECT_EQ(ldd.Code, 0) << ldd.Err;
  EXPECT_NE(ldd.Out.find("libX11.so.6 => /"), std::string::npos) << ldd.Out;
  EXPECT_EQ(ldd.Out.find("not found"), std::string::npos) << ldd.Out;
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

}  // namespace
}  // namespace installtest
