// SPDX-License-Identifier: MIT
// The program on a headless sway with too little address space or too few descriptors, from its
// start or from its first press: within 5 s either one line and exit 1 or a window; a press that
// fails shows its box (or, where even the box cannot be had, one line), the form stays usable once
// the limit is lifted, and closing ends it with 0. Never a hang, never a signal.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/wayland/WaylandTest.h"
#include "ui/Application.h"

namespace wltest {
namespace {

using namespace std::chrono_literals;

struct TLimit {
  const char* Resource;  // prlimit's option
  long Value;            // KiB of address space, or descriptors
  bool AtStart;          // from the start, or set on the running program before its first press

  std::string Option() const {
    const long value = std::string(Resource) == "as" ? Value * 1024 : Value;
    // The soft limit only, which the program's own user may raise again.
    return "--" + std::string(Resource) + "=" + std::to_string(value) + ":";
  }
};

// From 6,000 KiB, just above what the program needs before main: below 5,660 KiB on Debian 12
// and 5,980 on Debian 13 (measured in steps of 20 KiB) the dynamic loader cannot map its
// libraries, or libc its thread's storage, and they end it with their own line and 127. On Debian
// 13 that leaves 20 KiB: a program or libraries grown by more fail here first, to be seen.
// Up to 14,000, past where the window comes up.
std::vector<TLimit> Limits() {
  std::vector<TLimit> limits;
  for (bool atStart : {true, false}) {
    for (long kib = 6000; kib <= 14000; kib += 1000) limits.push_back({"as", kib, atStart});
    for (long fds = 3; fds <= 6; ++fds) limits.push_back({"nofile", fds, atStart});
  }
  return limits;
}

void PrintTo(const TLimit& L, std::ostream* Out) {
  *Out << L.Option() << (L.AtStart ? " from the start" : " from the first press");
}

std::string Name(const ::testing::TestParamInfo<TLimit>& Info) {
  return std::string(Info.param.AtStart ? "AtStart_" : "AtFirstPress_") + Info.param.Resource +
         "_" + std::to_string(Info.param.Value);
}

int Lines(const std::string& Text) {
  return static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

class UnderLimit : public OnSway, public ::testing::WithParamInterface<TLimit> {
 public:
  // prlimit on the running program, run as the program's own user.
  void Set(const std::vector<std::string>& Options) {
    std::vector<std::string> argv{"/usr/bin/prlimit", "--pid", std::to_string(Program->Pid())};
    argv.insert(argv.end(), Options.begin(), Options.end());
    const std::unique_ptr<TProcess> prlimit = Sway.Run(argv);
    ASSERT_EQ(prlimit->Wait(), 0) << prlimit->Stderr();
  }
  // Five seconds of the program's own time, what a loaded machine kept it waiting besides, and a
  // second for this test's own looking.
  template <typename TCondition>
  bool WithinFiveSeconds(TCondition Condition) {
    const auto start = std::chrono::steady_clock::now();
    const auto queued = Program->Queued();
    return xdriver::WaitUntil(
               [&] {
                 return Condition() || std::chrono::steady_clock::now() - start >
                                           5s + (Program->Queued() - queued) + 1s;
               },
               60s) &&
           Condition();
  }
};

TEST_P(UnderLimit, OneLineAndOneOrAWindowThatGoesOnAndClosesWithZero) {
  const TLimit& limit = GetParam();
  const std::string title = DefaultTitle(MIDLINE_PROGRAM);
  Park();
  if (limit.AtStart) {
    Program = Sway.Run({"/usr/bin/prlimit", limit.Option(), "--", MIDLINE_PROGRAM});
    std::optional<TToplevel> form;
    ASSERT_TRUE(WithinFiveSeconds([&] {
      return !Program->Running() || (form = wldriver::WaitForToplevel(Sway, "Form1", 0ms));
    })) << "neither a window nor an exit; stderr: "
        << Program->Stderr();
    // Start-up may also fail once the window is asked for (the fonts are opened only then):
    // then too it ends with its one line, before its button is painted.
    if (form) {
      Form = *form;
      ASSERT_TRUE(xdriver::WaitUntil([&] {
        return !Program->Running() || ShowsRaisedButton(Picture(), Button());
      })) << "the button is not painted; stderr: "
          << Program->Stderr();
    }
    if (!form || !Program->Running()) {
      // With no descriptor beyond the standard three the dynamic loader cannot open the
      // program's libraries: the program never runs, and the loader's line and 127 are all.
      const bool neverRuns = std::string(limit.Resource) == "nofile" && limit.Value <= 3;
      EXPECT_EQ(Program->Wait(), neverRuns ? 127 : 1);
      EXPECT_EQ(Lines(Program->Stderr()), 1) << Program->Stderr();
      if (!neverRuns) {
        EXPECT_EQ(Program->Stderr().rfind("midline: ", 0), 0u) << Program->Stderr();
        // The limit, not the machine's fonts or compositor, is what failed.
        EXPECT_EQ(Program->Stderr().find("finds no installed font"), std::string::npos);
        EXPECT_EQ(Program->Stderr().find("lost the connection"), std::string::npos);
      }
      return;
    }
  } else {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Set({limit.Option()}));
  }

  ClickButton();
  const auto boxUp = [&] { return !wldriver::Toplevels(Sway, title).empty(); };
  const auto drawn = [&] { return WaitForPicture(Line(), {kButton}).empty(); };
  // The line, or the failure told: in its box, or where the box cannot be had, in one line.
  ASSERT_TRUE(WithinFiveSeconds([&] {
    return !Program->Running() || boxUp() || !Program->Stderr().empty() ||
           PictureDifferences(Picture(), Line(), {kButton}, kBtnFace).empty();
  })) << "the press neither drew nor failed: "
      << WaitForPicture(Line(), {kButton}) << "; stderr: " << Program->Stderr();
  ASSERT_TRUE(Program->Running()) << "the press ended the program with "
                                  << Program->Wait().value_or(-1)
                                  << "; stderr: " << Program->Stderr();
  if (boxUp()) {
    Seat.Key(KEY_ENTER);
    ASSERT_TRUE(xdriver::WaitUntil([&] { return !boxUp(); })) << Program->Stderr();
  }
  EXPECT_LE(Lines(Program->Stderr()), 1) << Program->Stderr();
  ASSERT_TRUE(Program->Running()) << "dismissing the box ended the program with "
                                  << Program->Wait().value_or(-1)
                                  << "; stderr: " << Program->Stderr();
  // Once the limit is lifted the next press draws exactly the line.
  ASSERT_NO_FATAL_FAILURE(Set({"--as=unlimited:", "--nofile=1024:"}));
  ClickButton();
  EXPECT_TRUE(drawn()) << WaitForPicture(Line(), {kButton}) << "; stderr: " << Program->Stderr();
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderLimit, ::testing::ValuesIn(Limits()), Name);

}  // namespace
}  // namespace wltest
