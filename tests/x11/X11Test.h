// SPDX-License-Identifier: MIT
// What the X11 end-to-end tests share: a private server with the program on it, and the pictures
// a person should see.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/PlottedLine.h"
#include "tools/xdrive/XDriver.h"

namespace x11test {

using xdriver::Rgb;
using xdriver::TImage;
using xdriver::TRect;
using TPoint = std::pair<int, int>;
using TPixels = std::set<TPoint>;

inline constexpr std::uint32_t kBtnFace = Rgb(240, 240, 240);
inline constexpr std::uint32_t kBlack = Rgb(0, 0, 0);
// The button's place in the client area, from the stored layout.
inline constexpr TRect kButton{512, 88, 75, 25};

// The whole line a press draws; PlottedPixels gives any other segment's.
inline const TPixels& Line() {
  return ButtonLine();
}

// "" when the picture is Face (clBtnFace as the screen shows it) everywhere outside the Skip
// rectangles except for exactly the Black pixels, which are black; else what differs, briefly.
std::string Differences(const TImage& Picture, const TPixels& Black,
                        const std::vector<TRect>& Skip = {kButton}, std::uint32_t Face = kBtnFace);

// A fresh server per test, and the program under test on it.
class OnXvfb : public ::testing::Test {
 public:
  explicit OnXvfb(int Width = 1280, int Height = 1024) : Server(Width, Height) {}
  // Starts Path and waits (up to Patience) for its window "Form1" and the button in it.
  void Start(const std::string& Path = MIDLINE_PROGRAM, std::vector<std::string> Args = {},
             const xdriver::TProcess::TEnvironment& Env = {});
  // Ends the program through its window and returns its exit code (-1 if it did not end).
  int CloseAndWait();
  TImage Picture() { return Display.Grab(Form); }
  // Waits until the program has handled all the input sent so far.
  void Sync() { ASSERT_TRUE(Display.Sync(Form)) << "the program did not answer a ping"; }

  // A program under valgrind on a loaded machine takes longer than the usual wait to show.
  std::chrono::milliseconds Patience = xdriver::kTimeout;
  xdriver::TServer Server;
  xdriver::TDisplay Display{Server.Name()};
  std::unique_ptr<xdriver::TProcess> Program;
  xdriver::TWindow Form = 0;
  xdriver::TWindow Button = 0;
};

}  // namespace x11test
