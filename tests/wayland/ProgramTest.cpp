// SPDX-License-Identifier: MIT
// The real program as a native client of a headless sway: what a person sees and what their
// presses, resizing, a change of scale and closing do.
#include <linux/input-event-codes.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StartupBound.h"
#include "tests/support/Utf8Cases.h"
#include "tests/wayland/WaylandTest.h"
#include "ui/Application.h"

namespace wltest {
namespace {

TEST_F(OnSway, ShowsForm1WithItsButtonOnButtonFace) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Under the compositor's (borderless) frame the client area is the layout's whole size.
  EXPECT_EQ(Form.Content.Width, 870);
  EXPECT_EQ(Form.Content.Height, 640);
  EXPECT_EQ(Form.AppId, "midline");
  EXPECT_EQ(Form.Shell, "xdg_shell");
  const TImage p = Picture();
  EXPECT_EQ(Differences(p, {}, {kButton}), "");

  // The same classic raised button as on X11: lit from the top left, the focus dots inside, the
  // caption in the middle.
  const int l = kButton.Left, t = kButton.Top;
  EXPECT_EQ(p.At(l, t), kWhite);
  EXPECT_EQ(p.At(l + 74, t + 24), Rgb(105, 105, 105));
  EXPECT_EQ(p.At(l + 1, t + 1), Rgb(227, 227, 227));
  EXPECT_EQ(p.At(l + 73, t + 23), Rgb(160, 160, 160));
  EXPECT_EQ(p.At(l + 3, t + 3), kBlack) << "focus rectangle";
  EXPECT_EQ(p.At(l + 4, t + 3), kBtnFace) << "focus rectangle is dotted";
  int left = kButton.Width, right = -1, top = kButton.Height, bottom = -1;
  for (int y = 4; y < kButton.Height - 4; ++y)
    for (int x = 4; x < kButton.Width - 4; ++x)
      if (p.At(l + x, t + y) != kBtnFace) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GT(right - left, 20) << "no caption";
  EXPECT_NEAR((left + right) / 2.0, 37, 2) << "caption not centred";
  EXPECT_NEAR((top + bottom) / 2.0, 12, 2) << "caption not centred";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Each way of pressing, and of not quite pressing, on a fresh program.
TEST_F(OnSway, PressesDrawExactlyTheLineAndNearMissesNothing) {
  struct TCase {
    const char* Name;
    std::function<void(OnSway&)> Act;
    bool Draws;
  };
  const int cx = kButton.Left + kButton.Width / 2, cy = kButton.Top + kButton.Height / 2;
  const std::vector<TCase> cases = {
      {"Click", [](OnSway& t) { t.ClickButton(); }, true},
      {"Space", [](OnSway& t) { t.Seat.Key(KEY_SPACE); }, true},
      {"Return", [](OnSway& t) { t.Seat.Key(KEY_ENTER); }, true},
      {"KeypadEnter", [](OnSway& t) { t.Seat.Key(KEY_KPENTER); }, true},
      {"DraggedOff",
       [&](OnSway& t) {
         t.Seat.MoveTo(t.X(cx), t.Y(cy));
         t.Seat.Press();
         t.Seat.MoveTo(t.X(cx), t.Y(cy + 60));
         t.Seat.Release();
         t.Park();
       },
       false},
      {"DraggedOffAndBack",
       [&](OnSway& t) {
         t.Seat.MoveTo(t.X(cx), t.Y(cy));
         t.Seat.Press();
         t.Seat.MoveTo(t.X(kButton.Left - 30), t.Y(cy));
         t.Seat.MoveTo(t.X(cx), t.Y(cy));
         t.Seat.Release();
         t.Park();
       },
       true},
      {"PressedBesideReleasedOn",
       [&](OnSway& t) {
         t.Seat.MoveTo(t.X(400), t.Y(300));
         t.Seat.Press();
         t.Seat.MoveTo(t.X(cx), t.Y(cy));
         t.Seat.Release();
         t.Park();
       },
       false},
      {"RightClick",
       [&](OnSway& t) {
         t.Seat.RightClick(t.X(cx), t.Y(cy));
         t.Park();
       },
       false},
      {"SpaceThenEscape",
       [](OnSway& t) {
         t.Seat.KeyDown(KEY_SPACE);
         t.Seat.Key(KEY_ESC);
         t.Seat.KeyUp(KEY_SPACE);
       },
       false},
      {"OtherKeys",
       [](OnSway& t) {
         t.Seat.Key(KEY_A);
         t.Seat.Key(KEY_TAB);  // the one control keeps the focus
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start());
    c.Act(*this);
    if (c.Draws) {
      EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
    } else {
      ASSERT_NO_FATAL_FAILURE(Sync());
      EXPECT_EQ(Differences(Picture(), {}, {kButton}), "");
    }
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

TEST_F(OnSway, TenPressesEqualOneAndAResizeErasesTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ClickButton();
  ASSERT_EQ(WaitForPicture(Line(), {kButton}), "");
  const TImage once = Picture();
  for (int i = 0; i < 10; ++i) ClickButton();
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_TRUE(Picture() == once) << "ten presses differ from one";

  // A new size is a new buffer: the button face alone, the line gone until the next press.
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] resize set 300 200");
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Width == 300;
  }));
  EXPECT_EQ(WaitForPicture({}, {}), "");
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] resize set 870 640");
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Width == 870;
  }));
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsRaisedButton(Picture(), kButton); }));
  EXPECT_EQ(Differences(Picture(), {}, {kButton}), "");
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The sizes in bytes of the program's pictures (its wl_shm buffers), as the kernel maps them.
std::vector<long long> PictureBytes(pid_t Pid) {
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  std::vector<long long> sizes;
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/memfd:midline-buffer") == std::string::npos) continue;
    const std::size_t dash = line.find('-');
    sizes.push_back(std::stoll(line.substr(dash + 1), nullptr, 16) -
                    std::stoll(line.substr(0, dash), nullptr, 16));
  }
  return sizes;
}

TEST_F(OnSway, ASizeBeyondTheScreenGetsAPictureNoLargerThanItAndTheProgramGoesOn) {
  // With a realistic 200 MB of address space: 8000 x 8000 pixels would be 244 MiB a buffer, and
  // 32767 x 32767 4 GiB, beyond what a wl_shm pool can hold. The picture is no larger than the
  // screen shows in either direction (its longer side, 1920 pixels), and presses go on.
#ifdef MIDLINE_SANITIZED
  ASSERT_NO_FATAL_FAILURE(Start());  // the sanitizers' shadow memory takes more than any limit
#else
  ASSERT_NO_FATAL_FAILURE(Start(
      "/usr/bin/prlimit", {"--as=" + std::to_string(200 << 20) + ":", "--", MIDLINE_PROGRAM}));
#endif
  const int side = Sway.Output().Rect.Width;
  const long long most = 4LL * side * side;
  Sway.Command("floating_maximum_size -1 x -1");
  const std::string form = "[con_id=" + std::to_string(Form.Id) + "] ";
  for (int size : {8000, 32767}) {
    SCOPED_TRACE(size);
    Sway.Command(form + "resize set " + std::to_string(size) + " " + std::to_string(size));
    // The program takes the size in a new buffer, and lets the old ones go once sway has shown
    // it and given them back: a few steps of both, each of which a loaded machine (and the
    // sanitizers' slower memory) stretches; the usual wait counts only the time they ran.
    EXPECT_TRUE(WaitUntilAttended(
        [&] {
          const std::vector<long long> pictures = PictureBytes(Program->Pid());
          return !pictures.empty() &&
                 std::count(pictures.begin(), pictures.end(), most) == long(pictures.size());
        },
        {Program.get(), &Sway.Process()}))
        << "pictures of other sizes; stderr: " << Program->Stderr();
    ASSERT_TRUE(Program->Running()) << Program->Stderr();
  }
  // sway takes the picture's size for the window's once it has it: the window fills the screen,
  // and its top left (the layout's part) shows the form as ever. Both go through a few steps
  // more, which a loaded machine stretches as above.
  ASSERT_TRUE(WaitUntilAttended(
      [&] {
        Refresh();
        return Form.Content.Width == side;
      },
      {Program.get(), &Sway.Process()}))
      << Form.Content.Width;
  Sway.Command(form + "move position 0 0");
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Left == 0 && Form.Content.Top == 0;
  }));
  Form.Content.Width = 870, Form.Content.Height = 640;
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsRaisedButton(Picture(), kButton); }));
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A compositor that gives no buffer back (sway, stopped) fails a pixel write after a bounded
// wait instead of holding the program in it; once the compositor goes on, so do the writes.
TEST_F(OnSway, APixelWriteTheCompositorHoldsEveryBufferForFailsInsteadOfWaitingForEver) {
  using namespace std::chrono_literals;
  Park();
  Program = Sway.Run({MIDLINE_HELD_BUFFERS});
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Program->Stdout() == "shown\n"; }))
      << Program->Stderr();
  const pid_t sway = Sway.Process().Pid();
  kill(sway, SIGSTOP);
  // The compositor holds the first picture; each draw takes a buffer until all three are held.
  std::string said = "shown\n";
  for (int n = 1; n <= 2; ++n) {
    kill(Program->Pid(), SIGUSR1);
    said += "drew " + std::to_string(n) + "\n";
    EXPECT_TRUE(xdriver::WaitUntil([&] { return Program->Stdout() == said; }, 5s))
        << Program->Stdout();
  }
  kill(Program->Pid(), SIGUSR1);
  const bool failed = xdriver::WaitUntil(
      [&] { return Program->Stdout().find("failed 3: ") != std::string::npos; }, 10s);
  kill(sway, SIGCONT);
  ASSERT_TRUE(failed) << "the write still waits; it said: " << Program->Stdout();
  EXPECT_NE(Program->Stdout().find("has not given back any of the window's 3 pictures"),
            std::string::npos)
      << Program->Stdout();
  kill(Program->Pid(), SIGUSR1);
  EXPECT_TRUE(xdriver::WaitUntil(
      [&] { return Program->Stdout().find("drew 4\n") != std::string::npos; }, 10s))
      << Program->Stdout();
  ASSERT_TRUE((Form = wldriver::WaitForToplevel(Sway, "Form1").value_or(TToplevel{})).Id);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A loop's client that fails with something that is no std::exception fails as a handler does:
// a box, and the program goes on.
TEST_F(OnSway, ALoopClientsFailureOfAnyKindIsABoxAndTheFormGoesOn) {
  Park();
  Program = Sway.Run({MIDLINE_HELD_BUFFERS});
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Program->Stdout() == "shown\n"; }))
      << Program->Stderr();
  kill(Program->Pid(), SIGUSR2);
  const std::string title = DefaultTitle(MIDLINE_HELD_BUFFERS);
  ASSERT_TRUE(wldriver::WaitForToplevel(Sway, title)) << Program->Stderr();
  Seat.Key(KEY_ENTER);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, title).empty(); }));
  kill(Program->Pid(), SIGUSR1);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Program->Stdout() == "shown\ndrew 1\n"; }))
      << Program->Stdout();
  ASSERT_TRUE((Form = wldriver::WaitForToplevel(Sway, "Form1").value_or(TToplevel{})).Id);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnSway, AtScaleTwoTheButtonGrowsButTheLineIsTheSameDevicePixels) {
  Sway.Command("output HEADLESS-1 scale 2");
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Scale(), 2);
  // The window keeps its size in the compositor's units: twice the device pixels each way.
  EXPECT_EQ(Form.Content.Width, 870);
  const TImage p = Picture();
  ASSERT_EQ(p.Width, 1740);
  const TRect b = Button();
  const double ratio = b.Width / 75.0;
  EXPECT_GT(ratio, 1.7);
  EXPECT_LT(ratio, 2.3);
  EXPECT_NEAR(b.Left, 512 * ratio, 3);
  EXPECT_NEAR(b.Top, 88 * ratio, 3);
  EXPECT_NEAR(b.Height, 25 * ratio, 3);
  EXPECT_EQ(Differences(p, {}, {b}), "");
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {b}), "");

  EXPECT_EQ(CloseAndWait(), 0);

  // A change of scale while it runs: a new buffer at the new density, the line gone and the
  // button grown; back at scale 1 the button is where the layout has it.
  Sway.Command("output HEADLESS-1 scale 1");
  ASSERT_NO_FATAL_FAILURE(Start());
  ClickButton();
  ASSERT_EQ(WaitForPicture(Line(), {kButton}), "");
  Sway.Command("output HEADLESS-1 scale 2");
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] move position 0 0");  // on the screen
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    return Form.Content.Left == 0 && Picture().Width == 1740;
  }));
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsRaisedButton(Picture(), b); }));
  EXPECT_EQ(Differences(Picture(), {}, {b}), "");
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {b}), "");
  Sway.Command("output HEADLESS-1 scale 1");
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Picture().Width == 870; }));
  ASSERT_TRUE(xdriver::WaitUntil([&] { return ShowsRaisedButton(Picture(), kButton); }));
  EXPECT_EQ(Differences(Picture(), {}, {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Under a compositor that draws the frame the program draws none. When the compositor leaves the
// frame to the program after all, the same window gets the program's own title bar, the layout's
// size with it, and stays what it was: the line, a press, closing. libdecor is never loaded.
TEST_F(OnSway, TheProgramFramesAWindowTheCompositorLeavesUnframed) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ClickButton();
  ASSERT_EQ(WaitForPicture(Line(), {kButton}), "");
  // "border csd" has sway tell the window to draw its own frame; sway keeps the tiled size.
  const long before = Form.Id;
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] floating enable, border csd");
  const TRect client{0, 24, 870, 616};
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    const TImage p = Sway.Screenshot(Form.Content);
    return Form.Content.Height == 640 && p.Height == 640 && p.At(2, 2) == Rgb(0, 0, 128) &&
           p.At(2, 23) == Rgb(0, 0, 128) && p.At(2, 24) == kBtnFace;
  })) << Program->Stderr()
      << " " << Form.Content.Width << "x" << Form.Content.Height;
  EXPECT_EQ(Form.Id, before);
  EXPECT_EQ(Form.Content.Width, 870);
  const TRect area{Form.Content.Left + client.Left, Form.Content.Top + client.Top, client.Width,
                   client.Height};
  // The client area is smaller now: a new picture, without the line; a press draws it again.
  std::string differences;
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return (differences = Differences(Sway.Screenshot(area), {}, {kButton})).empty();
  })) << differences;
  Seat.Click(area.Left + kButton.Left + 10, area.Top + kButton.Top + 10);
  Park();
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return (differences = Differences(Sway.Screenshot(area), Line(), {kButton})).empty();
  })) << differences;
  EXPECT_FALSE(MapsLibdecor(Program->Pid()));
  // Fullscreen, the window has no frame: the client area is the whole screen.
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] fullscreen enable");
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    Refresh();
    if (Form.Content.Width != 1920) return false;
    const TImage p = Sway.Screenshot({0, 0, 1920, 40});
    return p.At(2, 2) == kBtnFace && p.At(1920 - 13, 12) == kBtnFace;
  })) << Form.Content.Width
      << "x" << Form.Content.Height;
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The app id names the desktop entry, and with it the icon: a copy under another name keeps it.
TEST_F(OnSway, ACopyUnderAnotherNameKeepsTheAppIdOfTheDesktopEntry) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("midline-copy-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  const std::filesystem::path copy = dir / "prog";
  std::filesystem::copy_file(MIDLINE_PROGRAM, copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  ASSERT_NO_FATAL_FAILURE(Start(copy.string()));
  EXPECT_EQ(Form.AppId, "midline");
  EXPECT_EQ(CloseAndWait(), 0);
  std::filesystem::remove_all(dir);
}

TEST_F(OnSway, ClosingThroughTheCompositorEndsWithZeroBeforeAndAfterPresses) {
  for (int presses : {0, 3}) {
    SCOPED_TRACE(presses);
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < presses; ++i) ClickButton();
    if (presses) {
      ASSERT_EQ(WaitForPicture(Line(), {kButton}), "");
    }
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
    EXPECT_TRUE(wldriver::Toplevels(Sway, "Form1").empty());
  }
}

// Started with its standard error (or all three standard files) closed, the program holds them
// on /dev/null: the compositor's socket must not take descriptor 2, where every line the program
// writes to stderr (a press that fails for memory, say) would go into the protocol stream.
TEST_F(OnSway, StartedWithItsStandardFilesClosedItHoldsThemOnDevNull) {
  struct TCase {
    const char* Closing;
    std::vector<bool> Closed;
  };
  const std::vector<TCase> cases = {{"2>&-", {false, false, true}},
                                    {"<&- >&- 2>&-", {true, true, true}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Closing);
    ASSERT_NO_FATAL_FAILURE(
        Start("/bin/sh", {"-c", "exec \"$0\" " + std::string(c.Closing), MIDLINE_PROGRAM}));
    const std::vector<std::string> files = xdriver::StandardFiles(Program->Pid());
    for (std::size_t fd = 0; fd < c.Closed.size(); ++fd)
      if (c.Closed[fd]) {
        EXPECT_EQ(files[fd], "/dev/null") << "descriptor " << fd;
      }
    for (int press = 0; press < 2; ++press) {
      ClickButton();
      ASSERT_EQ(WaitForPicture(Line(), {kButton}), "");
    }
    EXPECT_EQ(CloseAndWait(), 0);
  }
}

// A caption of any bytes is the title the compositor shows, as X11's window properties hold it
// (the X11 suite's Captions test): each malformed part one U+FFFD.
TEST_F(OnSway, CaptionsOfAnyBytesAreTheSameTextAsOnX11) {
  for (const TUtf8Case& c : Utf8Cases()) {
    SCOPED_TRACE(c.Name);
    Program = Sway.Run({MIDLINE_FAILING_FORM, "caption", c.Bytes});
    const std::optional<TToplevel> form = wldriver::WaitForToplevel(Sway, c.Text);
    ASSERT_TRUE(form) << Program->Stderr();
    Sway.Command("[con_id=" + std::to_string(form->Id) + "] kill");
    EXPECT_EQ(Program->Wait(), 0);
  }
}

TEST_F(OnSway, AFailingPressShowsItsBoxAndTheFormGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_FAILING_FORM));
  ClickButton();
  // The box is a second toplevel captioned with the program's title.
  const std::optional<TToplevel> box = wldriver::WaitForToplevel(Sway, "Failingform");
  ASSERT_TRUE(box) << Program->Stderr();
  EXPECT_EQ(box->AppId, "midline");
  EXPECT_FALSE(MapsLibdecor(Program->Pid()));
  // Half the line stays drawn under it.
  const TPixels half = PlottedPixels(0, 0, 170, 130);
  EXPECT_EQ(WaitForPicture(
                half, {kButton,
                       {box->Content.Left - Form.Content.Left, box->Content.Top - Form.Content.Top,
                        box->Content.Width, box->Content.Height}}),
            "");
  // The box shows its message in dark text on the button face, and its OK button.
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    const TImage b = Sway.Screenshot(box->Content);
    return std::count(b.Pixels.begin(), b.Pixels.end(), kBlack) > 50 &&
           std::count(b.Pixels.begin(), b.Pixels.end(), kWhite) > 50;
  })) << "the box shows no text or no button";
  // Return dismisses it, and the form goes on.
  Seat.Key(KEY_ENTER);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, "Failingform").empty(); }));
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnSway, TheCompositorKilledEndsTheProgramWithOneLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ClickButton();
  ASSERT_EQ(WaitForPicture(Line(), {kButton}), "");
  const auto queued = Program->Queued() + xdriver::QueuedSelf();
  Sway.Kill();
  const auto killed = std::chrono::steady_clock::now();
  const std::optional<int> code = Program->Wait(xdriver::milliseconds{30000});
  ASSERT_TRUE(code) << "the program hangs without its compositor";
  // As for a lost X server: within a second of the program's own time, leaving out what it (or
  // this test, noticing) spent waiting for a processor on a loaded machine.
  const auto load = Program->Queued() + xdriver::QueuedSelf() - queued;
  EXPECT_LT(std::chrono::steady_clock::now() - killed - load, std::chrono::seconds{1});
  EXPECT_EQ(*code, 1);
  const std::string& err = Program->Stderr();
  EXPECT_EQ(err.rfind("midline: lost the connection to the Wayland compositor on wayland-", 0), 0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace wltest

namespace wltest {
namespace {

// Whether Pid's form is a window of the compositor's. A client's process is what the
// compositor finds at the other end of its socket; through a proxy, that is the proxy, and the
// programs are told apart by their captions instead.
bool FormShown(const TCompositor& C, pid_t Pid, const std::string& Title = "Form1") {
  const std::vector<TToplevel> forms = wldriver::Toplevels(C, Title);
  return std::any_of(forms.begin(), forms.end(),
                     [&](const TToplevel& T) { return T.Pid == Pid || Title != "Form1"; });
}

std::string SilentAfter(std::size_t K) {
  return "silent after " + std::to_string(K);
}

const std::string kSilentLine =
    "has not answered in 5 seconds (it may be stopped, stuck, or not a "
    "compositor)";

// A compositor killed in the first milliseconds of start-up has gone: whether the program loses
// it in the probe for its globals (which a quarter-millisecond step finds in about a third of
// the runs here) or after, the one line says so, never that it may not be a compositor at all.
TEST(CompositorKilled, EarlyInStartUpTheLineSaysItWentAway) {
  for (int delay = 0; delay <= 8000; delay += 250) {
    SCOPED_TRACE(std::to_string(delay) + " us");
    TCompositor sway;
    std::unique_ptr<TProcess> program = sway.Run({MIDLINE_PROGRAM});
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    sway.Kill();
    const std::optional<int> code = program->Wait();
    ASSERT_TRUE(code) << "start-up hangs";
    const std::string& err = program->Stderr();
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("not a compositor"), std::string::npos) << err;
    EXPECT_EQ(err.find("may not be a Wayland compositor"), std::string::npos) << err;
  }
}

// A compositor that answers its first K messages (the registry's globals, the configure, the
// keymap...) and then nothing more, for every K a whole start-up takes: up to the first frame
// the program ends within its bound with one line, whether it is still asking for the globals
// or waiting for its window's configure or first frame; from then on it runs. The programs are
// the failing form's, each captioned with its K, which they show as their title.
TEST(SilentCompositor, FallingSilentAnywhereBeforeTheFirstFrameIsToldWithinTheBound) {
  using namespace startupbound;
  TCompositor sway;
  std::map<pid_t, std::string> titles;
  auto shown = [&](pid_t Pid) { return FormShown(sway, Pid, titles[Pid]); };
  auto start = [&](std::size_t K, std::optional<std::size_t> Limit) {
    TRun run;
    run.Proxy =
        std::make_unique<xdriver::TProxy>(xdriver::TProxy::Wayland, sway.SocketPath(), Limit,
                                          sway.RuntimeDir() + "/proxy-" + std::to_string(K));
    run.Program = sway.Run({MIDLINE_FAILING_FORM, "caption", SilentAfter(K)},
                           {{"WAYLAND_DISPLAY", run.Proxy->Address()}});
    titles[run.Program->Pid()] = SilentAfter(K);
    return run;
  };
  std::size_t total = 0;
  {
    TRun all = start(0, std::nullopt);
    total = WholeStartUp(*all.Proxy, *all.Program, shown);
    ASSERT_GT(total, 0u) << "no window through the proxy; stderr: " << all.Program->Stderr();
  }
  // A few more than one run took, as the number of events varies from run to run.
  const std::vector<TOutcome> outcomes =
      Sweep(total + 8, 16, [&](std::size_t K) { return start(K, K); }, kSilentLine, shown);
  EXPECT_EQ(outcomes.front(), TOutcome::Told);
  EXPECT_EQ(outcomes.back(), TOutcome::Shown) << "the whole start-up did not show the form";
}

// The compositor itself stopped a few milliseconds into start-up, as a stuck one would be.
TEST(SilentCompositor, StoppedEarlyInStartUpIsToldWithinTheBound) {
  using namespace startupbound;
  const std::vector<std::chrono::milliseconds> delays = {0ms, 3ms, 10ms, 20ms, 35ms, 50ms};
  std::vector<std::unique_ptr<TCompositor>> compositors;
  for (std::size_t i = 0; i < delays.size(); ++i)
    compositors.push_back(std::make_unique<TCompositor>());
  std::vector<TRun> runs;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    TRun run;
    run.Name = "stopped after " + std::to_string(delays[i].count()) + " ms";
    run.Program = compositors[i]->Run({MIDLINE_PROGRAM});
    std::this_thread::sleep_for(delays[i]);
    kill(compositors[i]->Process().Pid(), SIGSTOP);
    runs.push_back(std::move(run));
  }
  // One that got its first frame in before the stop is past start-up: that is asked once its
  // compositor goes on, as a stopped one answers no test either.
  auto shown = [&](pid_t Pid) {
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (runs[i].Program->Pid() == Pid) {
        kill(compositors[i]->Process().Pid(), SIGCONT);
        return FormShown(*compositors[i], Pid);
      }
    return false;
  };
  const std::vector<TOutcome> outcomes = Judge(runs, kSilentLine, shown);
  for (const auto& c : compositors) kill(c->Process().Pid(), SIGCONT);
  EXPECT_EQ(outcomes.front(), TOutcome::Told) << "stopped before the program connected";
}

}  // namespace
}  // namespace wltest
