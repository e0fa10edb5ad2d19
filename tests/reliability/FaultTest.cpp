// SPDX-License-Identifier: MIT
// What a person meets when things go wrong around the program: the X server dies under it or
// stops answering during start-up, its window is shrunk below the line, or its handler fails
// press after press.
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StartupBound.h"
#include "tests/x11/X11Test.h"
#include "ui/Application.h"

// After gtest: Xlib's macros (None, Bool...) would clash with its names.
#include <X11/Xlib.h>

namespace x11test {
namespace {

using namespace std::chrono_literals;
using xdriver::TProcess;
using xdriver::TWindow;

const std::string kTitle = DefaultTitle(MIDLINE_PROGRAM);
const std::string kFailingTitle = DefaultTitle(MIDLINE_ALWAYS_FAILING);

// The shown top-level windows called Name.
std::vector<TWindow> TopLevels(xdriver::TDisplay& Display, const std::string& Name) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<TWindow> found;
  if (!XQueryTree(Display.Dpy(), Display.Root(), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i)
    if (Display.Name(children[i]) == Name && Display.Viewable(children[i]))
      found.push_back(children[i]);
  if (children) XFree(children);
  return found;
}

TEST(ServerLoss, EndsTheProgramWithinASecondWithOneLine) {
  struct TCase {
    const char* Name;
    const char* Program;
    std::function<void(xdriver::TDisplay&, TWindow Form)> Before;
  };
  const std::vector<TCase> cases = {
      {"Idle", MIDLINE_PROGRAM, [](xdriver::TDisplay&, TWindow) {}},
      {"WithPressesStillQueued", MIDLINE_PROGRAM,
       [](xdriver::TDisplay& D, TWindow Form) {
         for (int i = 0; i < 20; ++i) D.Click(D.FindChild(Form, "Button1"));
       }},
      {"WithTheErrorBoxUp", MIDLINE_ALWAYS_FAILING,
       [](xdriver::TDisplay& D, TWindow Form) {
         D.Click(D.FindChild(Form, "Button1"));
         ASSERT_NE(D.WaitForWindow(kFailingTitle), 0u) << "no error box";
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TServer server;
    TProcess program({c.Program}, {{"DISPLAY", server.Name()}});
    {
      // The test's own connection goes first: it would not survive the server either.
      xdriver::TDisplay display(server.Name());
      const TWindow form = display.WaitForWindow("Form1");
      ASSERT_NE(form, 0u) << program.Stderr();
      ASSERT_NO_FATAL_FAILURE(c.Before(display, form));
    }
    const auto queued = program.Queued() + xdriver::QueuedSelf();
    server.Kill();
    const auto killed = std::chrono::steady_clock::now();
    const std::optional<int> code = program.Wait(30s);
    ASSERT_TRUE(code) << "the program hangs without its server";
    // The program reacts to the closed connection at once, with no timer of its own; what a
    // loaded machine adds is time the program (or this test, noticing) spent waiting for a
    // processor, which the kernel counts and which is not the program's.
    const auto load = program.Queued() + xdriver::QueuedSelf() - queued;
    EXPECT_LT(std::chrono::steady_clock::now() - killed - load, 1s)
        << "of which waiting for a processor: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(load).count() << " ms";
    EXPECT_NE(*code, 0);
    const std::string& err = program.Stderr();
    EXPECT_NE(err.find(": lost the connection to the X server"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// Whether Pid's form is on the screen with its button painted.
bool FormShown(xdriver::TDisplay& Display, pid_t Pid) {
  for (TWindow w : TopLevels(Display, "Form1"))
    if (Display.Longs(w, "_NET_WM_PID") == std::vector<long>{Pid}) {
      const TWindow button = Display.FindChild(w, "Button1");
      return button && Display.Grab(button).At(0, 0) != kBtnFace;
    }
  return false;
}

const std::string kSilentLine = ": the X server there has not answered in 5 seconds";

// A server that answers the connection and its first K messages (replies, events, errors) and
// then nothing more, for every K a whole start-up takes: up to the first frame the program ends
// within its bound with the one line, wherever it was waiting (in the set-up, a round trip of
// its own, Xkb's or Xft's queries, the first exposure); from then on it runs. Each run has a
// server of its own: on a shared one the forms lie on top of one another, so that the pixels
// read for one are another's, and one that ends exposes the form under it to a repaint its
// silent server never asks for, which would read as a form never shown.
TEST(SilentServer, FallingSilentAnywhereBeforeTheFirstFrameIsToldWithinTheBound) {
  using namespace startupbound;
  std::map<pid_t, std::string> serverOf;
  auto shown = [&](pid_t Pid) {
    xdriver::TDisplay display(serverOf.at(Pid));
    return FormShown(display, Pid);
  };
  auto start = [&](std::optional<std::size_t> K) {
    TRun run;
    run.Server = std::make_unique<xdriver::TServer>();
    const std::string socket = "@/tmp/.X11-unix/X" + run.Server->Name().substr(1);
    run.Proxy = std::make_unique<xdriver::TProxy>(xdriver::TProxy::X11, socket, K);
    run.Program =
        std::make_unique<TProcess>(std::vector<std::string>{MIDLINE_PROGRAM},
                                   TProcess::TEnvironment{{"DISPLAY", run.Proxy->Address()}});
    serverOf[run.Program->Pid()] = run.Server->Name();
    return run;
  };
  std::size_t total = 0;
  {
    TRun all = start(std::nullopt);
    total = WholeStartUp(*all.Proxy, *all.Program, shown);
    ASSERT_GT(total, 0u) << "no window through the proxy; stderr: " << all.Program->Stderr();
  }
  // A few more than one run took: events come in a different number from run to run.
  const std::vector<TOutcome> outcomes =
      Sweep(total + 8, 16, [&](std::size_t K) { return start(K); }, kSilentLine, shown);
  EXPECT_EQ(outcomes.front(), TOutcome::Told);
  EXPECT_EQ(outcomes.back(), TOutcome::Shown) << "the whole start-up did not show the form";
}

// The server itself stopped a few milliseconds into start-up, as a stuck one would be.
TEST(SilentServer, StoppedEarlyInStartUpIsToldWithinTheBound) {
  using namespace startupbound;
  const std::vector<std::chrono::milliseconds> delays = {0ms, 2ms, 6ms, 12ms};
  std::vector<std::unique_ptr<xdriver::TServer>> servers;
  std::vector<TRun> runs;
  for (const auto delay : delays) {
    servers.push_back(std::make_unique<xdriver::TServer>());
    TRun run;
    run.Name = "stopped after " + std::to_string(delay.count()) + " ms";
    run.Program =
        std::make_unique<TProcess>(std::vector<std::string>{MIDLINE_PROGRAM},
                                   TProcess::TEnvironment{{"DISPLAY", servers.back()->Name()}});
    std::this_thread::sleep_for(delay);
    kill(servers.back()->Pid(), SIGSTOP);
    runs.push_back(std::move(run));
  }
  // One that got its first frame in before the stop is past start-up: that is asked once its
  // server goes on, as a stopped server answers no test either.
  auto shown = [&](pid_t Pid) {
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (runs[i].Program->Pid() == Pid) {
        kill(servers[i]->Pid(), SIGCONT);
        xdriver::TDisplay display(servers[i]->Name());
        return FormShown(display, Pid);
      }
    return false;
  };
  const std::vector<TOutcome> outcomes = Judge(runs, kSilentLine, shown);
  for (const auto& s : servers) kill(s->Pid(), SIGCONT);
  EXPECT_EQ(outcomes.front(), TOutcome::Told) << "stopped before the program connected";
}

// Another client destroys the form's window, with or without a window manager, idle or with an
// error box up: nothing is left for the user to close, so the program ends, saying why in one
// line, with 1, as it does when the server goes.
TEST(WindowLoss, TheFormDestroyedByAnotherClientEndsTheProgramWithOneLine) {
  struct TCase {
    const char* Name;
    bool WindowManager;
    bool BoxUp;
  };
  const std::vector<TCase> cases = {
      {"Alone", false, false},
      {"UnderOpenbox", true, false},
      {"WithTheErrorBoxUp", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TServer server;
    if (c.WindowManager) server.StartWindowManager();
    xdriver::TDisplay display(server.Name());
    TProcess program({c.BoxUp ? MIDLINE_ALWAYS_FAILING : MIDLINE_PROGRAM},
                     {{"DISPLAY", server.Name()}});
    const TWindow form = display.WaitForWindow("Form1");
    ASSERT_NE(form, 0u) << program.Stderr();
    if (c.BoxUp) {
      display.Click(display.FindChild(form, "Button1"));
      ASSERT_NE(display.WaitForWindow(kFailingTitle), 0u) << "no error box";
    }
    display.Destroy(form);
    const std::optional<int> code = program.Wait();
    ASSERT_TRUE(code) << "the program runs on without its window";
    EXPECT_EQ(*code, 1);
    const std::string& err = program.Stderr();
    EXPECT_NE(err.find(": the window Form1 was destroyed by another program"), std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(TopLevels(display, kFailingTitle).empty()) << "the box outlived the program";
  }
}

// Another client destroys the error box: it counts as dismissed, and the form goes on.
TEST_F(OnXvfb, AnErrorBoxDestroyedByAnotherClientCountsAsDismissed) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_ALWAYS_FAILING));
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    Display.Click(Button);
    const TWindow box = Display.WaitForWindow(kFailingTitle);
    ASSERT_NE(box, 0u) << "no box; stderr: " << Program->Stderr();
    EXPECT_NE(Display.FindChild(box, "Press " + std::to_string(press) + " fails on purpose"), 0u);
    Display.Destroy(box);
    ASSERT_NO_FATAL_FAILURE(Sync());
  }
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The environment for a program that Library is preloaded into. A sanitized program wants its
// runtime loaded first; told not to mind, it checks the same.
TProcess::TEnvironment Preloading(const char* Library) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", Library},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
}

// Xft refuses every colour (a full colormap), or every surface to draw text on. The program
// keeps working: a colour it cannot have is the nearest it has, and a paint that fails is shown
// in one box at most, never from the painting of a box, and not again when it fails the same way.
TEST_F(OnXvfb, APaintThatKeepsFailingShowsOneBoxAtMostAndTheProgramGoesOn) {
  struct TCase {
    const char* Name;
    const char* Library;
    bool Caption;  // whether the button still shows its caption
  };
  const std::vector<TCase> cases = {
      {"NoColours", MIDLINE_REFUSE_COLOURS, true},
      {"NoTextSurface", MIDLINE_REFUSE_DRAWS, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Preloading(c.Library)));
    ASSERT_NO_FATAL_FAILURE(Sync());
    if (!c.Caption) {
      // The button's caption fails: that is told in a box, whose own text fails too.
      const TWindow box = Display.WaitForWindow(kTitle);
      ASSERT_NE(box, 0u) << Program->Stderr();
      ASSERT_NO_FATAL_FAILURE(Sync());
      EXPECT_EQ(TopLevels(Display, kTitle).size(), 1u);
      Display.Focus(box);
      Display.Key(XK_Return);
      ASSERT_TRUE(xdriver::WaitUntil([&] { return TopLevels(Display, kTitle).empty(); }));
    }
    EXPECT_TRUE(TopLevels(Display, kTitle).empty());
    const TImage b = Display.Grab(Button);
    const long dark = std::count_if(b.Pixels.begin(), b.Pixels.end(),
                                    [](std::uint32_t p) { return p < 0x404040; });
    EXPECT_EQ(dark > 60, c.Caption) << dark << " dark pixels on the button";
    // Presses, and repaints after each, open no further box; each press draws the line.
    for (int i = 0; i < 3; ++i) {
      Display.Click(Button);
      ASSERT_NO_FATAL_FAILURE(Sync());
      EXPECT_EQ(Differences(Picture(), Line()), "");
      const auto [left, top] = Display.RootPosition(Form);
      Display.Destroy(Display.Cover({left, top, 870, 640}));
      ASSERT_NO_FATAL_FAILURE(Sync());
      EXPECT_TRUE(TopLevels(Display, kTitle).empty()) << "another box";
    }
    EXPECT_EQ(CloseAndWait(), 0);
    const std::string& err = Program->Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.Caption ? 0 : 1) << err;
  }
}

// A window shrunk below the line: a press draws what can be seen and fails nowhere, whether the
// button is still on the screen (pressed with the mouse) or not (with Space); grown back, a
// press draws the whole line.
TEST_F(OnXvfb, AShrunkWindowShowsItsPartOfTheLineAndAGrownOneTheWhole) {
  struct TCase {
    const char* Name;
    int Width, Height;
    bool ButtonVisible;
  };
  const std::vector<TCase> cases = {
      {"ButtonStillVisible", 870, 150, true},
      {"ButtonCutOff", 300, 60, false},
      {"OnePixel", 1, 1, false},
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  auto resize = [&](int Width, int Height) {
    XResizeWindow(Display.Dpy(), Form, static_cast<unsigned>(Width), static_cast<unsigned>(Height));
    XSync(Display.Dpy(), False);
    ASSERT_NO_FATAL_FAILURE(Sync());
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(resize(c.Width, c.Height));
    if (c.ButtonVisible) {
      Display.Click(Button);
    } else {
      Display.Focus(Form);
      Display.Key(XK_space);
    }
    ASSERT_NO_FATAL_FAILURE(Sync());
    TPixels visible;
    for (const TPoint& p : Line())
      if (p.first < c.Width && p.second < c.Height) visible.insert(p);
    const TImage picture = Picture();
    ASSERT_EQ(picture.Width, c.Width);
    ASSERT_EQ(picture.Height, c.Height);
    EXPECT_EQ(Differences(picture, visible), "");
  }
  ASSERT_NO_FATAL_FAILURE(resize(870, 640));
  EXPECT_EQ(Differences(Picture(), {}), "") << "growing keeps nothing of what was drawn";
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A handler that fails on every press: each failure is one box, never two at once; presses and
// keys sent to the form while a box is up are not taken, so they raise no further box.
TEST_F(OnXvfb, FailurePressAfterPressShowsOneBoxAtATime) {
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_ALWAYS_FAILING));
  auto dismiss = [&](TWindow Box) {
    Display.Focus(Box);
    Display.Key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(Sync());
    ASSERT_TRUE(xdriver::WaitUntil([&] { return TopLevels(Display, kFailingTitle).empty(); }))
        << "the box stays after Enter";
  };
  for (int press = 1; press <= 20; ++press) {
    SCOPED_TRACE(press);
    Display.Click(Button);
    const TWindow box = Display.WaitForWindow(kFailingTitle);
    ASSERT_NE(box, 0u) << "no box; stderr: " << Program->Stderr();
    const std::string message = "Press " + std::to_string(press) + " fails on purpose";
    EXPECT_NE(Display.FindChild(box, message), 0u) << "the box does not hold " << message;
    // With no window manager the program hands the keyboard to its box once the box is mapped;
    // until it has, a key meant for the form could still reach the box after the hand-over.
    ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == box; }))
        << "the box never gets the keyboard";
    // The form is out of reach while the box is up.
    Display.Click(Button);
    Display.Focus(Form);
    Display.Key(XK_space);
    Display.Key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(TopLevels(Display, kFailingTitle).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(dismiss(box));
  }
  // A burst of presses faster than the program: the first fails, the rest meet its box.
  for (int i = 0; i < 10; ++i) Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  const std::vector<TWindow> boxes = TopLevels(Display, kFailingTitle);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(Display.FindChild(boxes[0], "Press 21 fails on purpose"), 0u);
  ASSERT_NO_FATAL_FAILURE(dismiss(boxes[0]));
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_TRUE(TopLevels(Display, kFailingTitle).empty()) << "a second box after the burst";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

}  // namespace
}  // namespace x11test
