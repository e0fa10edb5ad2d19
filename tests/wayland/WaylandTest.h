// SPDX-License-Identifier: MIT
// What the Wayland end-to-end tests share: a headless sway with the program on it, the user's
// pointer and keys, and the pictures a person should see, in device pixels.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/PlottedLine.h"
#include "tests/wayland/driver/WaylandDriver.h"

namespace wltest {

using wldriver::TCompositor;
using wldriver::TImage;
using wldriver::TProcess;
using wldriver::TRect;
using wldriver::TToplevel;
using xdriver::Rgb;
using TPixels = std::set<std::pair<int, int>>;

inline constexpr std::uint32_t kBtnFace = Rgb(240, 240, 240);
inline constexpr std::uint32_t kBlack = Rgb(0, 0, 0);
inline constexpr std::uint32_t kWhite = Rgb(255, 255, 255);
// The button's place in the client area at scale 1, from the stored layout.
inline constexpr TRect kButton{512, 88, 75, 25};
// The raised button in P: the bevel's white corner within a quarter of the layout's place at
// Scale (the font's height need not scale exactly), or an empty rectangle.
TRect RaisedButton(const TImage& P, int Scale);

inline const TPixels& Line() {
  return ButtonLine();
}

// "" when the picture is clBtnFace everywhere outside the Skip rectangles except for exactly the
// Black pixels, which are black; else what differs, briefly.
std::string Differences(const TImage& Picture, const TPixels& Black,
                        const std::vector<TRect>& Skip);

// The first raised push button anywhere in P, at any scale: its white top-left corner on the
// button face, the white running along the top and the left but for the last pixel of each.
std::optional<TRect> FindRaisedButton(const TImage& P);

// The raised button's bevel at the top left of a 75 x 25 (or scaled) button in Picture at B.
bool ShowsRaisedButton(const TImage& Picture, const TRect& B);

// Where a compositor places the window as it likes (weston): the client area in Picture, found
// by its button's bevel at the layout's place, and measured along the plain button face.
std::optional<TRect> FindClientArea(const TImage& Picture);

// Waits until Condition, for up to Attention of the time Processes were given a processor: what
// they (and this test) spent waiting on a run queue of a loaded machine does not count, up to a
// minute in all (half of a test's time under CTest).
bool WaitUntilAttended(const std::function<bool()>& Condition,
                       const std::vector<TProcess*>& Processes,
                       std::chrono::milliseconds Attention = xdriver::kTimeout);

// Whether the running process Pid has libdecor, or one of its frame plugins, mapped: the program
// draws its own frame and never should.
bool MapsLibdecor(pid_t Pid);

// A fresh headless sway per test, the user's seat on it, and the program under test.
class OnSway : public ::testing::Test {
 public:
  // Starts Path and waits (up to Patience) for its window "Form1" with the button painted.
  void Start(const std::string& Path = MIDLINE_PROGRAM, std::vector<std::string> Args = {},
             const TProcess::TEnvironment& Env = {});
  // Ends the program through the compositor (xdg_toplevel.close) and returns its exit code (-1
  // if it did not end).
  int CloseAndWait();
  // The client area now, in device pixels.
  TImage Picture();
  // The scale from the compositor's logical pixels to the device pixels the program draws.
  int Scale();
  // The button in device pixels of the client area, as the program shows it at Scale.
  TRect Button();
  // Positions in the client area's device pixels, as layout coordinates for the seat.
  int X(int DeviceX) { return Form.Content.Left + DeviceX / Scale(); }
  int Y(int DeviceY) { return Form.Content.Top + DeviceY / Scale(); }
  void ClickButton();
  // Moves the pointer off every window: the headless compositor draws the cursor into the very
  // pixels that screenshots read.
  void Park();
  void MoveToButton();
  // Waits until the program has handled all input sent so far: a press on the button shows it
  // sunken only once everything before it was handled; the press is then dragged off and let
  // go, which clicks nothing.
  void Sync();
  // Waits until the picture has exactly the Black pixels outside Skip; "" or what differs.
  std::string WaitForPicture(const TPixels& Black, const std::vector<TRect>& Skip);
  void Refresh();  // looks the window up again (after a resize)

  // A program under valgrind on a loaded machine takes longer than the usual wait to show.
  std::chrono::milliseconds Patience = xdriver::kTimeout;
  TCompositor Sway;
  wldriver::TSeat Seat{Sway};
  std::unique_ptr<TProcess> Program;
  TToplevel Form;
};

}  // namespace wltest
