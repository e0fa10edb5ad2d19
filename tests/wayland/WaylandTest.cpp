// SPDX-License-Identifier: MIT
// The shared part of the Wayland end-to-end tests.
#include "tests/wayland/WaylandTest.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace wltest {

// Finds the button's bevel, the client area and stray pixels in screenshots, and drives the
// program under sway with a pointer. Start has to run before the other window methods: it sets
// Program and Form, and Picture, the clicks and the waits all take the window's place from
// Form.Content. The waits poll, taking a new screenshot on each round, and the bevel tells them
// whether the button is up or pressed.
std::string Differences(const TImage& Picture, const TPixels& Black,
                        const std::vector<TRect>& Skip) {
  return PictureDifferences(Picture, Black, Skip, kBtnFace);
}

// Only two opposite corners are compared. For kButton these are (512, 88), white, and (586, 112),
// dark grey. A rectangle that leaves the picture counts as not raised, so no pixel outside is
// read.
bool ShowsRaisedButton(const TImage& P, const TRect& B) {
  if (B.Left < 0 || B.Top < 0 || B.Left + B.Width > P.Width || B.Top + B.Height > P.Height)
    return false;
  return P.At(B.Left, B.Top) == kWhite &&
         P.At(B.Left + B.Width - 1, B.Top + B.Height - 1) == Rgb(105, 105, 105);
}

std::optional<TRect> FindRaisedButton(const TImage& P) {
  // Both loops start at 1 because the left and upper neighbours are read too.
  for (int y = 1; y < P.Height; ++y)
    for (int x = 1; x < P.Width; ++x)
      if (P.At(x, y) == kWhite && P.At(x - 1, y) == kBtnFace && P.At(x, y - 1) == kBtnFace) {
        int w = 0, h = 0;
        while (x + w < P.Width && P.At(x + w, y) == kWhite) ++w;
        while (y + h < P.Height && P.At(x, y + h) == kWhite) ++h;
        // Short white runs, such as specks in other drawing, are passed over and the search goes
        // on. Runs of 74 and 24 pixels give a 75 x 25 button.
        if (w > 10 && h > 10) return TRect{x, y, w + 1, h + 1};
      }
  return std::nullopt;
}

std::optional<TRect> FindClientArea(const TImage& P) {
  // Starting at the button's own offset keeps the derived origin from going negative.
  for (int y = kButton.Top; y + kButton.Height < P.Height; ++y)
    for (int x = kButton.Left; x + kButton.Width < P.Width; ++x)
      if (P.At(x, y) == kWhite && P.At(x + 1, y + 1) == Rgb(227, 227, 227) &&
          P.At(x + kButton.Width - 1, y + kButton.Height - 1) == Rgb(105, 105, 105) &&
          P.At(x - 1, y) == kBtnFace) {
        // A bevel found at (520, 120) puts the client area's origin at (8, 32).
        TRect area{x - kButton.Left, y - kButton.Top, 0, 0};
        // Row 300 and column 700 of the area are clear of the button, which covers rows 88 to 112
        // and columns 512 to 586. Each count stops at the first pixel of another colour.
        while (area.Left + area.Width < P.Width &&
               P.At(area.Left + area.Width, area.Top + 300) == kBtnFace)
          ++area.Width;
        while (area.Top + area.Height < P.Height &&
               P.At(area.Left + 700, area.Top + area.Height) == kBtnFace)
          ++area.Height;
        return area;
      }
  return std::nullopt;
}

bool WaitUntilAttended(const std::function<bool()>& Condition,
                       const std::vector<TProcess*>& Processes,
                       std::chrono::milliseconds Attention) {
  using Clock = std::chrono::steady_clock;
  // The longest any of them waited for a processor: they wait side by side, not in turn.
  auto queued = [&](std::vector<std::chrono::nanoseconds>& Each) {
    // The order is fixed, this test first and then Processes, so that now[i] and first[i] belong
    // to the same process.
    Each.clear();
    Each.push_back(xdriver::QueuedSelf());
    for (TProcess* p : Processes) Each.push_back(p->Queued());
  };
  std::vector<std::chrono::nanoseconds> first, now;
  queued(first);
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (Condition()) return true;
    queued(now);
    std::chrono::nanoseconds load{0};
    for (std::size_t i = 0; i < now.size(); ++i) load = std::max(load, now[i] - first[i]);
    const Clock::duration waited = Clock::now() - start;
    // After 12 seconds with 9 of them queued, only 3 count against Attention. The condition gets
    // one last look, as it may have come true since the check above.
    if (waited - load > Attention || waited > std::chrono::minutes(1)) return Condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool MapsLibdecor(pid_t Pid) {
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  // Throwing keeps a process that has already gone from passing as one without the library.
  if (!maps) throw std::runtime_error("cannot read the maps of process " + std::to_string(Pid));
  for (std::string line; std::getline(maps, line);)
    if (line.find("libdecor") != std::string::npos) return true;
  return false;
}

void OnSway::Start(const std::string& Path, std::vector<std::string> Args,
                   const TProcess::TEnvironment& Env) {
  Args.insert(Args.begin(), Path);
  // Parked before the program runs, so that the cursor is not over the button in the first
  // pictures.
  Park();
  Program = Sway.Run(Args, Env);
  std::optional<TToplevel> form = wldriver::WaitForToplevel(Sway, "Form1", Patience);
  ASSERT_TRUE(form) << "no window Form1; stderr: " << Program->Stderr();
  // Form has to be set before the wait below, since Picture and the seat's positions read it. A
  // failed assertion leaves only this method, so callers must check for fatal failures themselves.
  Form = *form;
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsRaisedButton(Picture(), Button()); }, Patience))
      << "the button is not painted; stderr: " << Program->Stderr();
}

void OnSway::Refresh() {
  std::optional<TToplevel> form = wldriver::WaitForToplevel(Sway, "Form1");
  // If the window is not found, the former place and id stay in Form.
  if (form) Form = *form;
}

int OnSway::CloseAndWait() {
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] kill");
  return Program->Wait().value_or(-1);
}

TImage OnSway::Picture() {
  return Sway.Screenshot(Form.Content);
}

TRect RaisedButton(const TImage& P, int Scale) {
  // At scale 2 the corner is looked for in columns 768 to 1280 and rows 132 to 220.
  for (int y = kButton.Top * Scale * 3 / 4; y <= kButton.Top * Scale * 5 / 4; ++y)
    for (int x = kButton.Left * Scale * 3 / 4; x <= kButton.Left * Scale * 5 / 4; ++x)
      if (x > 0 && y > 0 && x < P.Width && y < P.Height && P.At(x, y) == kWhite &&
          P.At(x - 1, y) == kBtnFace && P.At(x, y - 1) == kBtnFace) {
        // The white ring runs along the top and the left but for the last pixel of each.
        int w = 0, h = 0;
        while (x + w < P.Width && P.At(x + w, y) == kWhite) ++w;
        while (y + h < P.Height && P.At(x, y + h) == kWhite) ++h;
        return {x, y, w + 1, h + 1};
      }
  return {};
}

int OnSway::Scale() {
  return static_cast<int>(std::lround(Sway.Output().Scale));
}

TRect OnSway::Button() {
  // The core scales the button by the measured text height of the scaled font over 13; at an
  // integer scale the face's height scales with it.
  const int s = Scale();
  if (s == 1) return kButton;
  // Found in the picture: the raised bevel's white corner, within a quarter of the scaled place
  // (the font's height need not scale exactly).
  const TRect found = RaisedButton(Picture(), s);
  // A width of 0 means that no raised button was found, as while it is held down. The plain
  // multiple then serves: at scale 2, 150 x 50 at (1024, 176).
  return found.Width
             ? found
             : TRect{kButton.Left * s, kButton.Top * s, kButton.Width * s, kButton.Height * s};
}

void OnSway::MoveToButton() {
  const TRect b = Button();
  Seat.MoveTo(X(b.Left + b.Width / 2), Y(b.Top + b.Height / 2));
}

void OnSway::ClickButton() {
  MoveToButton();
  Seat.Press();
  Seat.Release();
  Park();
}

void OnSway::Park() {
  const TRect output = Sway.Output().Rect;
  Seat.MoveTo(output.Left + output.Width - 1, output.Top + output.Height - 1);
}

void OnSway::Sync() {
  // Taken before the press, because a sunken button could not be found in the picture at a larger
  // scale.
  const TRect b = Button();
  MoveToButton();
  Seat.Press();
  ASSERT_TRUE(xdriver::WaitUntil([&] { return !ShowsRaisedButton(Picture(), b); }))
      << "the program does not take the pointer";
  Seat.MoveTo(X(b.Left + b.Width / 2), Y(b.Top + b.Height + 40));
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsRaisedButton(Picture(), b); }))
      << "the button stays sunken after the pointer left it";
  // Let go only after the button is seen raised again, so the release falls outside it.
  Seat.Release();
  Park();
}

std::string OnSway::WaitForPicture(const TPixels& Black, const std::vector<TRect>& Skip) {
  std::string last;
  // The wait's own result is not needed: last is empty on success and otherwise holds the
  // differences of the final try.
  xdriver::WaitUntil([&] { return (last = Differences(Picture(), Black, Skip)).empty(); });
  return last;
}

}  // namespace wltest
