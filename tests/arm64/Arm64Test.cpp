// SPDX-License-Identifier: MIT
// The arm64 program under user-mode emulation (MIDLINE_QEMU), on the same real servers as the
// native one: the pixels it draws are the same pixels.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>

#include "tests/wayland/WaylandTest.h"
#include "tests/x11/X11Test.h"

namespace {

using namespace std::chrono_literals;

// Emulated, the program starts about ten times slower than natively (its code translated as it
// first runs), and slower yet on a loaded machine; once running, it answers a press in time.
constexpr std::chrono::milliseconds kEmulatedPatience = 30s;

// A test that ran the build machine's own program would pass for the wrong reason.
TEST(Arm64Program, IsAnArm64Executable) {
  std::ifstream in(MIDLINE_PROGRAM, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << MIDLINE_PROGRAM;
  std::array<unsigned char, 20> header{};
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  ASSERT_TRUE(in) << MIDLINE_PROGRAM << " is too short for an ELF header";
  EXPECT_EQ(header[0], 0x7f);
  EXPECT_EQ(std::string(header.begin() + 1, header.begin() + 4), "ELF");
  EXPECT_EQ(header[4], 2) << "not a 64-bit ELF file";
  constexpr int kAarch64 = 183;  // e_machine, little-endian, at offset 18
  EXPECT_EQ(header[18] | header[19] << 8, kAarch64) << MIDLINE_PROGRAM << " is not for arm64";
}

// With no server named, the emulated program ends with 1 and the native program's line.
TEST(Arm64Program, WithoutAnyServerSaysWhereToRunIt) {
  xdriver::TProcess program({MIDLINE_QEMU, MIDLINE_PROGRAM},
                            {{"DISPLAY", std::nullopt},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"MIDLINE_WINDOW_SYSTEM", std::nullopt}});
  EXPECT_EQ(program.Wait(kEmulatedPatience), 1);
  EXPECT_EQ(program.Stderr(),
            "midline: Cannot open display: DISPLAY is not set; WAYLAND_DISPLAY is not set (run "
            "the program inside an X session or a Wayland session)\n");
}

class Arm64OnXvfb : public x11test::OnXvfb {
 protected:
  void SetUp() override { Patience = kEmulatedPatience; }
};

TEST_F(Arm64OnXvfb, APressDrawsExactlyTheLineAndTheWindowClosesWithZero) {
  struct TCase {
    const char* Name;
    std::function<void(Arm64OnXvfb&)> Press;
  };
  const std::vector<TCase> cases = {
      {"Click", [](Arm64OnXvfb& t) { t.Display.Click(t.Button); }},
      {"Space", [](Arm64OnXvfb& t) { t.Display.Key(XK_space); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_QEMU, {MIDLINE_PROGRAM}));
    EXPECT_EQ(x11test::Differences(Picture(), {}), "");
    c.Press(*this);
    EXPECT_TRUE(xdriver::WaitUntil([&] {
      return x11test::Differences(Picture(), x11test::Line()) == "";
    })) << x11test::Differences(Picture(), x11test::Line());
    EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
  }
}

class Arm64OnSway : public wltest::OnSway {
 protected:
  void SetUp() override { Patience = kEmulatedPatience; }
};

TEST_F(Arm64OnSway, APressDrawsExactlyTheLineAndTheWindowClosesWithZero) {
  struct TCase {
    const char* Name;
    std::function<void(Arm64OnSway&)> Press;
  };
  const std::vector<TCase> cases = {
      {"Click", [](Arm64OnSway& t) { t.ClickButton(); }},
      {"Space", [](Arm64OnSway& t) { t.Seat.Key(KEY_SPACE); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_QEMU, {MIDLINE_PROGRAM}));
    EXPECT_EQ(Form.AppId, "midline");
    EXPECT_EQ(wltest::Differences(Picture(), {}, {wltest::kButton}), "");
    c.Press(*this);
    EXPECT_EQ(WaitForPicture(wltest::Line(), {wltest::kButton}), "");
    EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
  }
}

}  // namespace
