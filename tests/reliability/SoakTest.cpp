// SPDX-License-Identifier: MIT
// Ten thousand presses with a repaint before each: the picture at the end is still exactly the
// line, no X error was reported, and the program's memory did not grow with the presses.
#include <fstream>
#include <string>

#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

// The program's anonymous resident memory (its heap and other private allocations) as the kernel
// counts it. Not VmRSS: that counts library pages too, which a loaded machine drops and faults in
// again as it likes.
long AnonymousKiB(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("RssAnon:")) return std::stol(line.substr(8));
  return -1;
}

// Presses between pings: the events the program may lag behind by (Xlib keeps the queue it once
// needed, which grows with the lag a loaded machine gives), small enough that the warm-up has
// reached it already.
constexpr int kPressesPerSync = 20;
constexpr int kWarmUp = 1000;
constexpr int kMeasured = 9000;
// One allocation lost a press, however small (32 bytes at least with glibc), adds some 280 KiB
// over the measured presses; 64 KiB is the allocator's own rounding of its arenas (a few pages at
// the top of the heap), which a lost allocation every press exceeds four times over.
constexpr long kAllowedGrowthKiB = 64;

TEST_F(OnXvfb, TenThousandPressesWithRepaintsKeepThePictureAndTheMemory) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto [left, top] = Display.RootPosition(Form);
  // Over the middle of the line and the left of the button: both are exposed after each.
  const TRect cover{left + 100, top + 80, 450, 40};
  auto rounds = [&](int Count) {
    for (int i = 0; i < Count; ++i) {
      Display.Destroy(Display.Cover(cover));
      Display.Click(Button);
      if (i % kPressesPerSync == kPressesPerSync - 1) {
        ASSERT_NO_FATAL_FAILURE(Sync());
      }
    }
    ASSERT_NO_FATAL_FAILURE(Sync());
  };
  // The warm-up takes what one-time growth there is (caches, the queue at its usual depth).
  ASSERT_NO_FATAL_FAILURE(rounds(kWarmUp));
  const long settled = AnonymousKiB(Program->Pid());
  ASSERT_NO_FATAL_FAILURE(rounds(kMeasured));
  const long after = AnonymousKiB(Program->Pid());
  ASSERT_GT(settled, 0);
  EXPECT_EQ(Differences(Picture(), Line()), "");
  EXPECT_LE(after - settled, kAllowedGrowthKiB)
      << "anonymous resident memory went from " << settled << " KiB to " << after << " KiB";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "") << "X errors or other complaints";
}

}  // namespace
}  // namespace x11test
