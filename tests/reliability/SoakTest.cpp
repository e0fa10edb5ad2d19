// Ten thousand presses with a repaint before each: the picture at the end is still exactly the
// line, no X error was reported, and the program's memory did not grow with the presses.
#include <fstream>
#include <string>

#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

// Resident memory as the kernel counts it.
long ResidentKiB(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Four pages, for the allocator's own rounding; one allocation lost a press, however small (32
// bytes at least with glibc), would add some 300 KiB over 9,900 presses.
constexpr long kAllowedGrowthKiB = 16;

TEST_F(OnXvfb, TenThousandPressesWithRepaintsKeepThePictureAndTheMemory) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto [left, top] = Display.RootPosition(Form);
  // Over the middle of the line and the left of the button: both are exposed after each.
  const TRect cover{left + 100, top + 80, 450, 40};
  auto rounds = [&](int Count) {
    for (int i = 0; i < Count; ++i) {
      Display.Destroy(Display.Cover(cover));
      Display.Click(Button);
      if (i % 500 == 499) {
        ASSERT_NO_FATAL_FAILURE(Sync());
      }
    }
    ASSERT_NO_FATAL_FAILURE(Sync());
  };
  ASSERT_NO_FATAL_FAILURE(rounds(100));
  const long settled = ResidentKiB(Program->Pid());
  ASSERT_NO_FATAL_FAILURE(rounds(9900));
  const long after = ResidentKiB(Program->Pid());
  EXPECT_EQ(Differences(Picture(), Line()), "");
  EXPECT_LE(after - settled, kAllowedGrowthKiB)
      << "resident memory went from " << settled << " KiB to " << after << " KiB";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "") << "X errors or other complaints";
}

}  // namespace
}  // namespace x11test
