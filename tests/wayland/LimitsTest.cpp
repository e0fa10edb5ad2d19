// SPDX-License-Identifier: MIT
// The program on a headless sway with too little address space or too few descriptors, from its
// start or from its first press: within 5 s either one line and exit 1 or a window; a press that
// fails shows its box (or, where even the box cannot be had, one line), the form stays usable once
// the limit is lifted, and closing ends it with 0. Never a hang, never a signal. Then the same
// limits met later: a resize whose picture cannot be had, and a pointer shape that cannot be read.
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/wayland/CursorThemes.h"
#include "tests/wayland/WaylandTest.h"
#include "ui/Application.h"

namespace wltest {
namespace {

using namespace std::chrono_literals;

struct TLimit {
  const char* Resource;  // prlimit's option
  // KiB of address space above what the program needs before main on this machine (LoaderNeed),
  // or descriptors.
  long Value;
  bool AtStart;  // from the start, or set on the running program before its first press

  bool AddressSpace() const { return std::string(Resource) == "as"; }
  // LoaderNeed: in KiB, for the address space.
  std::string Option(long LoaderNeed) const {
    const long value = AddressSpace() ? (LoaderNeed + Value) * 1024 : Value;
    // The soft limit only, which the program's own user may raise again.
    return "--" + std::string(Resource) + "=" + std::to_string(value) + ":";
  }
};

// Below what the dynamic loader needs to map the program's libraries and libc its thread's
// storage, they end it with their own line and 127 before main: not the program's case. That
// need is the machine's (a larger /etc/ld.so.cache, mapped whole, takes more: from 5,660 KiB on
// a lean Debian 12 to over 6,000 on a full Debian 13), so the table starts above it as measured
// where it runs, 20 KiB above for what the environment and arguments change, and goes on in
// steps of 250 KiB, fine enough that each fallback of the program's memory paths has rows on both
// sides of it, to 8,520 KiB above, past where the window comes up.
std::vector<TLimit> Limits() {
  std::vector<TLimit> limits;
  for (bool atStart : {true, false}) {
    for (long kib = 20; kib <= 8520; kib += 250) limits.push_back({"as", kib, atStart});
    for (long fds = 3; fds <= 6; ++fds) limits.push_back({"nofile", fds, atStart});
  }
  return limits;
}

void PrintTo(const TLimit& L, std::ostream* Out) {
  if (L.AddressSpace()) {
    *Out << "--as=(what the loader needs + " << L.Value << " KiB):";
  } else {
    *Out << L.Option(0);
  }
  *Out << (L.AtStart ? " from the start" : " from the first press");
}

std::string Name(const ::testing::TestParamInfo<TLimit>& Info) {
  const TLimit& l = Info.param;
  return std::string(l.AtStart ? "AtStart_" : "AtFirstPress_") + l.Resource +
         (l.AddressSpace() ? "_loader_plus_" : "_") + std::to_string(l.Value);
}

// The least address space, in KiB to the page, with which the program gets past the dynamic
// loader into main, started as the table starts it: bisected once per test process (a few dozen
// milliseconds), the program ending at once for want of a display (it is given no socket to
// find one by). Fails the test where it never does within 16 MiB.
long LoaderNeed(const TCompositor& Sway) {
  static long need = 0;
  if (need) return need;
  const auto runs = [&](long KiB) {
    const std::unique_ptr<TProcess> p = Sway.Run(
        {"/usr/bin/prlimit", "--as=" + std::to_string(KiB * 1024) + ":", "--", MIDLINE_PROGRAM},
        {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}});
    return p->Wait() != 127;
  };
  long fails = 0, passes = 16 << 10;
  if (!runs(passes)) {
    ADD_FAILURE() << "the program does not get past the dynamic loader with " << passes
                  << " KiB of address space";
    return need = passes;
  }
  while (passes - fails > 4) {
    const long middle = (fails + passes) / 2 / 4 * 4;
    (runs(middle) ? passes : fails) = middle;
  }
  return need = passes;
}

int Lines(const std::string& Text) {
  return static_cast<int>(std::count(Text.begin(), Text.end(), '\n'));
}

// The program on sway with its limits set while it runs.
class Limited : public OnSway {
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

class UnderLimit : public Limited, public ::testing::WithParamInterface<TLimit> {};

TEST_P(UnderLimit, OneLineAndOneOrAWindowThatGoesOnAndClosesWithZero) {
  const TLimit& limit = GetParam();
  const std::string title = DefaultTitle(MIDLINE_PROGRAM);
  SCOPED_TRACE(limit.AddressSpace() ? limit.Option(LoaderNeed(Sway)) + ", the loader needing " +
                                          std::to_string(LoaderNeed(Sway)) + " KiB here"
                                    : limit.Option(0));
  Park();
  if (limit.AtStart) {
    Program = Sway.Run({"/usr/bin/prlimit", limit.Option(LoaderNeed(Sway)), "--", MIDLINE_PROGRAM});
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
    ASSERT_NO_FATAL_FAILURE(Set({limit.Option(LoaderNeed(Sway))}));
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

// The address space the running process Pid has mapped, in KiB.
long MappedKiB(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

struct THeadroom {
  long KiB;    // of address space left above what the program has mapped
  bool Boxed;  // room for the error box's own picture
};

void PrintTo(const THeadroom& H, std::ostream* Out) {
  *Out << H.KiB << " KiB to spare";
}

class ResizeUnderLimit : public Limited, public ::testing::WithParamInterface<THeadroom> {};

// A size whose picture cannot be had is a paint that failed: told once, in its box (or, with no
// room for the box's own picture, in one line), the old picture kept (sway shows it in the
// middle of the larger window); the window takes the size once its picture can be had, at the
// next press. Back at its first size and short of memory again, the same failure in the same
// words is told again: it had ended.
TEST_P(ResizeUnderLimit, ASizeWithoutAPictureIsToldOnceAndTakenAtTheNextPressWithMemory) {
  const std::string title = DefaultTitle(MIDLINE_PROGRAM);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string form = "[con_id=" + std::to_string(Form.Id) + "] ";
  // Short of a picture of 1900 x 1400 (10,390 KiB); the same limit both times.
  const long mapped = MappedKiB(Program->Pid());
  ASSERT_GT(mapped, 0);
  const std::string limit = "--as=" + std::to_string((mapped + GetParam().KiB) * 1024) + ":";
  const auto boxes = [&] { return wldriver::Toplevels(Sway, title).size(); };
  std::string told;  // stderr so far
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time == 1 ? "the first time" : "again, after the picture was had");
    if (time == 2) {
      Sway.Command(form + "resize set 870 640");
      ASSERT_TRUE(xdriver::WaitUntil([&] {
        Refresh();
        return Form.Content.Width == 870 && Differences(Picture(), {}, {kButton}).empty();
      })) << Differences(Picture(), {}, {kButton});
    }
    const TImage before = Picture();
    ASSERT_NO_FATAL_FAILURE(Set({limit}));
    Sway.Command(form + "resize set 1900 1400");
    ASSERT_TRUE(WithinFiveSeconds([&] {
      return boxes() > 0 || Program->Stderr() != told || !Program->Running();
    })) << "the failure is not told";
    ASSERT_TRUE(Program->Running()) << Program->Stderr();
    if (GetParam().Boxed) {
      EXPECT_EQ(boxes(), 1u);
      EXPECT_EQ(Program->Stderr(), told);
      Seat.Key(KEY_ENTER);
      ASSERT_TRUE(xdriver::WaitUntil([&] { return boxes() == 0; })) << Program->Stderr();
    } else {
      EXPECT_EQ(boxes(), 0u);
      EXPECT_EQ(Lines(Program->Stderr()), Lines(told) + 1) << Program->Stderr();
      EXPECT_NE(Program->Stderr().find("Cannot map the window's picture into memory", told.size()),
                std::string::npos)
          << Program->Stderr();
    }
    told = Program->Stderr();
    // The old picture, where sway shows it: in the middle of the larger window.
    Refresh();
    const auto old = [&] {
      const TImage window = Picture();
      const std::optional<TRect> area = FindClientArea(window);
      if (!area) return std::string("no client area in the window");
      TImage client{before.Width, before.Height, {}};
      for (int y = 0; y < before.Height; ++y)
        for (int x = 0; x < before.Width; ++x)
          client.Pixels.push_back(x + area->Left < window.Width && y + area->Top < window.Height
                                      ? window.At(x + area->Left, y + area->Top)
                                      : 0);
      return Differences(client, {}, {kButton});
    };
    EXPECT_TRUE(xdriver::WaitUntil([&] { return old().empty(); })) << old();
    // Once a picture can be had, the next press takes the size; a failure told again meanwhile
    // would be a box still up, or another line.
    ASSERT_NO_FATAL_FAILURE(Set({"--as=unlimited:"}));
    Seat.Key(KEY_SPACE);
    EXPECT_EQ(WaitForPicture(Line(), {kButton}), "")
        << "not a picture of 1900 x 1400 with the line; stderr: " << Program->Stderr();
    EXPECT_EQ(boxes(), 0u);
    EXPECT_EQ(Program->Stderr(), told);
  }
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

// No room at all, where the box cannot be had either; room for the box; room for nearly all of
// the picture.
INSTANTIATE_TEST_SUITE_P(Headroom, ResizeUnderLimit,
                         ::testing::Values(THeadroom{0, false}, THeadroom{3000, true},
                                           THeadroom{9000, true}),
                         [](const ::testing::TestParamInfo<THeadroom>& Info) {
                           return "KiB_" + std::to_string(Info.param.KiB);
                         });

// KiB of address space left above what the program has mapped.
class FrameUnderLimit : public Limited, public ::testing::WithParamInterface<long> {};

// Where the program draws the frame (sway's "border csd"), the frame's picture for the new size
// may not be had either: with no room for the client area's picture the frame stays around the
// old one; with room for it alone, the client area takes the size and the old frame stays. Told
// once either way, and once memory is back the frame follows, its title bar across the whole
// width.
TEST_P(FrameUnderLimit, AResizeWithoutPicturesIsToldOnceAndTheFrameFollowsOnceMemoryIsBack) {
  const std::string title = DefaultTitle(MIDLINE_PROGRAM);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string form = "[con_id=" + std::to_string(Form.Id) + "] ";
  const auto titleBar = [&](int X) { return Picture().At(X, 2) == Rgb(0, 0, 128); };
  Sway.Command(form + "floating enable, border csd");
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Height == 640 && titleBar(600);
  })) << Program->Stderr();
  const long mapped = MappedKiB(Program->Pid());
  ASSERT_GT(mapped, 0);
  ASSERT_NO_FATAL_FAILURE(Set({"--as=" + std::to_string((mapped + GetParam()) * 1024) + ":"}));
  Sway.Command(form + "resize set 1900 1400");
  const auto boxes = [&] { return wldriver::Toplevels(Sway, title).size(); };
  ASSERT_TRUE(WithinFiveSeconds([&] { return boxes() > 0 || !Program->Running(); }))
      << "no box; stderr: " << Program->Stderr();
  ASSERT_TRUE(Program->Running()) << Program->Stderr();
  EXPECT_EQ(boxes(), 1u);
  Seat.Key(KEY_ENTER);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return boxes() == 0; })) << Program->Stderr();
  EXPECT_FALSE(titleBar(1400));
  ASSERT_NO_FATAL_FAILURE(Set({"--as=unlimited:"}));
  Seat.Key(KEY_SPACE);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Width == 1900 && Form.Content.Height == 1400 && titleBar(1400);
  })) << Form.Content.Width
      << " x " << Form.Content.Height << "; stderr: " << Program->Stderr();
  // The client area under the title bar, with the line.
  const TRect client{Form.Content.Left, Form.Content.Top + 24, 1900, 1400 - 24};
  std::string differences;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return (differences = Differences(Sway.Screenshot(client), Line(), {kButton})).empty();
  })) << differences;
  EXPECT_EQ(boxes(), 0u);
  EXPECT_EQ(Program->Stderr(), "");
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

// Short of the client area's picture (10,390 KiB) and the frame's; short of the frame's alone.
INSTANTIATE_TEST_SUITE_P(Headroom, FrameUnderLimit, ::testing::Values(3000L, 12000L),
                         [](const ::testing::TestParamInfo<long>& Info) {
                           return "KiB_" + std::to_string(Info.param);
                         });

using ShapeUnderLimit = Limited;

// A pointer shape that could not be read or sent for want of descriptors is not taken as one the
// theme lacks: the next entry once they are back shows it.
TEST_F(ShapeUnderLimit, AShapeMissedForDescriptorsIsShownAtAnEntryOnceTheyAreBack) {
  const std::string title = DefaultTitle(MIDLINE_PROGRAM);
  TThemes themes;
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, themes.TestTheme()));
  ASSERT_NO_FATAL_FAILURE(Set({"--nofile=3:"}));
  Seat.MoveTo(X(kShapeX), Y(kShapeY));
  // A press after the entry, which fails for a picture (its box, or one line): the entry has been
  // handled once it is told.
  ClickButton();
  const auto boxUp = [&] { return !wldriver::Toplevels(Sway, title).empty(); };
  ASSERT_TRUE(WithinFiveSeconds([&] { return boxUp() || !Program->Stderr().empty(); }))
      << "the press under the limit was not told";
  if (boxUp()) {
    Seat.Key(KEY_ENTER);
    ASSERT_TRUE(xdriver::WaitUntil([&] { return !boxUp(); })) << Program->Stderr();
  }
  ASSERT_NO_FATAL_FAILURE(Set({"--nofile=1024:"}));
  Seat.MoveTo(X(kShapeX), Y(kShapeY));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsTestShape(Picture()); }))
      << "stderr: " << Program->Stderr();
  Park();
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

}  // namespace
}  // namespace wltest
