// SPDX-License-Identifier: MIT
// The program as screen readers meet it when it is a native Wayland client: on a headless sway
// and a private session bus, both of the test user's, as a desktop's session has them. Wayland
// tells no client where its window is, so the bridge reports the client area at the origin, in
// the compositor's logical pixels; the places are checked against the picture grim reads back.
#include <linux/input-event-codes.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/atspi/ScreenReader.h"
#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

using atspitest::TPlaces;
using xdriver::TSessionBus;

// The raised button in the picture: its bevel's white top-left corner on the face, the white
// ring along its top and left, the dark grey bottom-right corner. An empty rectangle if none.
TRect FindButton(const TImage& P) {
  for (int y = 1; y < P.Height; ++y)
    for (int x = 1; x < P.Width; ++x) {
      if (P.At(x, y) != kWhite || P.At(x - 1, y) != kBtnFace || P.At(x, y - 1) != kBtnFace)
        continue;
      int w = 0, h = 0;
      while (x + w < P.Width && P.At(x + w, y) == kWhite) ++w;
      while (y + h < P.Height && P.At(x, y + h) == kWhite) ++h;
      // The ring's last pixel each way is the dark edge's.
      if (x + w < P.Width && y + h < P.Height && P.At(x + w, y + h) == Rgb(105, 105, 105))
        return {x, y, w + 1, h + 1};
    }
  return {};
}

class OnSwayWithAccessibility : public OnSway {
 public:
  void StartAccessible(const std::string& Path = MIDLINE_PROGRAM) {
    ASSERT_TRUE(Bus.EnableAccessibility());
    ASSERT_NO_FATAL_FAILURE(Start(Path, {}, Bus.Env()));
  }

  // Where a screen reader should find the form and the button: the client area at the origin
  // with its size as the compositor has it, the button where the picture shows it, each in the
  // compositor's logical pixels (device pixels over the scale, outward).
  TPlaces Places() {
    const int s = Scale();
    const TRect b = FindButton(Picture());
    EXPECT_GT(b.Width, 0) << "no button in the picture";
    const int left = b.Left / s, top = b.Top / s;
    const TRect button{left, top, (b.Left + b.Width + s - 1) / s - left,
                       (b.Top + b.Height + s - 1) / s - top};
    return {{0, 0, Form.Content.Width, Form.Content.Height}, button, button};
  }

  // The session's bus, its launcher and the screen reader run as the user the compositor and
  // the program run as, in the same runtime directory.
  TSessionBus Bus{"",
                  [this](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
                    return Sway.Run(std::move(Argv), Env);
                  },
                  Sway.RuntimeDir()};
  atspitest::TScreenReader Reader{Bus};

  // Starts Path with a keystroke listener taking the keys whose text is in Take; returns once
  // the program tells the listener its keys (sway gives the new window the keyboard).
  std::unique_ptr<TProcess> StartListened(const std::string& Path,
                                          const std::vector<std::string>& Take = {}) {
    EXPECT_TRUE(Bus.EnableAccessibility());
    std::unique_ptr<TProcess> listener = Reader.ListenForKeys(Take);
    Start(Path, {}, Bus.Env());
    EXPECT_TRUE(atspitest::Heard(*listener, "key=release 65505", [&] { Seat.Key(KEY_LEFTSHIFT); }))
        << listener->Stdout() << listener->Stderr();
    return listener;
  }
  void Press(const atspitest::TStroke& S) {
    if (S.Shift) Seat.KeyDown(KEY_LEFTSHIFT);
    Seat.Key(S.InputCode);
    if (S.Shift) Seat.KeyUp(KEY_LEFTSHIFT);
  }
};

// As on X11: a screen reader hears every key first, with the same symbols, codes, modifiers
// and texts, and the form gets those it lets through.
TEST_F(OnSwayWithAccessibility, AKeystrokeListenerHearsEveryKeyAndTheFormGetsThem) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_PROGRAM);
  for (const atspitest::TStroke& s : atspitest::Strokes()) Press(s);
  atspitest::ExpectHeard(*listener, atspitest::Strokes());
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The keys a listener takes reach neither the form nor the error box; those it lets through do.
TEST_F(OnSwayWithAccessibility, AKeyTheListenerTakesNeverReachesTheFormOrTheBox) {
  constexpr const char* kTitle = "Failingform";
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_FAILING_FORM, {"KP_Enter", "space"});
  const auto& strokes = atspitest::Strokes();
  const std::vector<atspitest::TStroke> taken = {strokes[4], strokes[2]};
  for (const atspitest::TStroke& s : taken) Press(s);
  atspitest::ExpectHeard(*listener, taken);
  // A key held reaches the form within its wait or never: twice that, and no box came up.
  std::this_thread::sleep_for(std::chrono::seconds{1});
  EXPECT_TRUE(wldriver::Toplevels(Sway, kTitle).empty()) << "a taken key pressed the button";

  EXPECT_EQ(Reader.Press(kTitle), "True");
  ASSERT_TRUE(wldriver::WaitForToplevel(Sway, kTitle)) << "no message box";
  const std::vector<atspitest::TStroke> inBox = {strokes[0], strokes[1], strokes[5], strokes[4],
                                                 strokes[2]};
  for (const atspitest::TStroke& s : inBox) Press(s);
  atspitest::ExpectHeard(*listener, inBox);
  std::this_thread::sleep_for(std::chrono::seconds{1});
  EXPECT_FALSE(wldriver::Toplevels(Sway, kTitle).empty()) << "a taken key closed the box";
  Press(strokes[3]);  // Return
  EXPECT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, kTitle).empty(); }))
      << "the box stays";
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(OnSwayWithAccessibility, AScreenReaderFindsTheFormAndItsButtonWhereTheyAre) {
  struct TCase {
    const char* Name;
    std::function<void(OnSwayWithAccessibility&)> Before, After;
  };
  const auto nothing = [](OnSwayWithAccessibility&) {};
  const std::vector<TCase> cases = {
      {"as the layout has it", nothing, nothing},
      // The core scales the button in device pixels; the compositor's units are twice as big.
      {"at scale 2",
       [](OnSwayWithAccessibility& T) { T.Sway.Command("output HEADLESS-1 scale 2"); }, nothing},
      // The client area is the compositor's new size, not the layout's.
      {"resized", nothing,
       [](OnSwayWithAccessibility& T) {
         T.Sway.Command("[con_id=" + std::to_string(T.Form.Id) + "] resize set 900 700");
         ASSERT_TRUE(xdriver::WaitUntil([&] {
           T.Refresh();
           return T.Form.Content.Width == 900 && ShowsRaisedButton(T.Picture(), kButton);
         }));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Before(*this);
    ASSERT_NO_FATAL_FAILURE(StartAccessible());
    ASSERT_NO_FATAL_FAILURE(c.After(*this));
    // sway hands the keyboard to a new window.
    const TPlaces places = Places();
    atspitest::ExpectTree(Reader.Describe("midline"), places, true);

    // Another window comes up and takes the keyboard; then the form is given it back.
    std::unique_ptr<TProcess> other = Sway.Run({MIDLINE_FAILING_FORM});
    const auto hasKeyboard = [&](bool Has) {
      const std::string states = Reader.Describe("midline")["Form1.states"];
      return (states.find("active") != std::string::npos) == Has;
    };
    EXPECT_TRUE(xdriver::WaitUntil([&] { return hasKeyboard(false); })) << "stays active";
    atspitest::ExpectTree(Reader.Describe("midline"), places, false);
    Sway.Command("[con_id=" + std::to_string(Form.Id) + "] focus");
    EXPECT_TRUE(xdriver::WaitUntil([&] { return hasKeyboard(true); })) << "not active again";
    atspitest::ExpectTree(Reader.Describe("midline"), places, true);

    other.reset();
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
    Sway.Command("output HEADLESS-1 scale 1");
  }
}

// The keyboard's focus is what the compositor gives with the toplevel's activated state.
TEST_F(OnSwayWithAccessibility, TheWindowComingUpLosingAndRegainingTheKeyboardIsAnnounced) {
  ASSERT_TRUE(Bus.EnableAccessibility());
  std::unique_ptr<TProcess> listener = Reader.Listen("midline", 2);
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  ASSERT_TRUE(atspitest::HeardFocused(*listener, 1)) << listener->Stdout();
  std::unique_ptr<TProcess> other = Sway.Run({MIDLINE_FAILING_FORM});
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    return listener->Stdout().find("window:deactivate") != std::string::npos;
  })) << listener->Stdout();
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] focus");
  atspitest::ExpectAnnounced(*listener, true);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Input reaches the form in the order it came while keys wait for the registry, on Wayland as
// on X11: Space's press fails and shows the box, so the close request after it is refused, as
// it would be with no screen reader; a registry that never answers delays both, and no more.
TEST_F(OnSwayWithAccessibility, ACloseRequestAfterAHeldKeyComesAfterIt) {
  constexpr const char* kTitle = "Failingform";
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_FAILING_FORM);
  const int registry = Reader.RegistryPid();
  ASSERT_GT(registry, 0);
  ASSERT_EQ(kill(registry, SIGSTOP), 0);
  Seat.Key(KEY_SPACE);
  Sway.Command("[con_id=" + std::to_string(Form.Id) + "] kill");
  const bool boxShown = wldriver::WaitForToplevel(Sway, kTitle).has_value();
  kill(registry, SIGCONT);
  ASSERT_TRUE(boxShown) << "closed before Space pressed the button";
  EXPECT_TRUE(Program->Running());
  Seat.Key(KEY_ENTER);  // the box has the keyboard
  EXPECT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, kTitle).empty(); }))
      << "the box stays";
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(OnSwayWithAccessibility, TheClickActionDrawsExactlyTheLine) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    EXPECT_EQ(Reader.Press("midline"), "True");
    EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  }
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnSwayWithAccessibility, AFailingPressByActionShowsTheBoxAndTheFormGoesOn) {
  constexpr const char* kTitle = "Failingform";  // the test program's default title
  ASSERT_NO_FATAL_FAILURE(StartAccessible(MIDLINE_FAILING_FORM));
  EXPECT_EQ(Reader.Press(kTitle), "True");
  const std::optional<TToplevel> box = wldriver::WaitForToplevel(Sway, kTitle);
  ASSERT_TRUE(box) << "no message box; stderr: " << Program->Stderr();
  const TRect onForm{box->Content.Left - Form.Content.Left, box->Content.Top - Form.Content.Top,
                     box->Content.Width, box->Content.Height};
  EXPECT_EQ(WaitForPicture(PlottedPixels(0, 0, 170, 130), {kButton, onForm}), "");

  // The box is what a screen reader meets now; the form's button takes no press meanwhile.
  const atspitest::TReport r = Reader.Describe(kTitle);
  EXPECT_EQ(r.at("application.children"), std::string("Form1 ") + kTitle);
  EXPECT_EQ(r.at(std::string(kTitle) + ".role"), atspitest::kRoleAlert);
  EXPECT_EQ(r.at("Form1/Button1.states").find("sensitive"), std::string::npos);
  EXPECT_EQ(Reader.Press(kTitle), "False");

  Seat.Key(KEY_ENTER);  // the box has the keyboard
  ASSERT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, kTitle).empty(); }))
      << "the box stays";
  EXPECT_EQ(Reader.Press(kTitle), "True");
  TPixels both = PlottedPixels(0, 0, 170, 130);
  both.insert(Line().begin(), Line().end());
  EXPECT_EQ(WaitForPicture(both, {kButton}), "");
  EXPECT_TRUE(wldriver::Toplevels(Sway, kTitle).empty()) << "a second box";
  EXPECT_EQ(CloseAndWait(), 0);
}

// The bridge starts only after the first frame and waits on nothing: with a session bus that
// takes the connection and never answers, the window comes up and takes presses as before.
TEST_F(OnSwayWithAccessibility, WithABusThatNeverAnswersTheProgramRunsAsBefore) {
  const std::string silentPath = Sway.RuntimeDir() + "/silent";
  atspitest::TSilentSocket silent(silentPath);
  ASSERT_NO_FATAL_FAILURE(
      Start(MIDLINE_PROGRAM, {}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silentPath}}));
  ClickButton();
  EXPECT_EQ(WaitForPicture(Line(), {kButton}), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Under weston the program draws the frame itself: the form's extents are the client area
// beneath the title bar, not the layout's outer size, and the button is where the picture has it.
TEST(OnWestonWithAccessibility, TheFormIsTheClientAreaUnderTheFrameTheProgramDraws) {
  TCompositor weston(TCompositor::Weston);
  wldriver::TSeat seat(weston.Host());
  const TRect output = weston.Host().Output().Rect;
  seat.MoveTo(output.Width - 1, output.Height - 1);
  TSessionBus bus{"",
                  [&](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
                    return weston.Run(std::move(Argv), Env);
                  },
                  weston.RuntimeDir()};
  ASSERT_TRUE(bus.EnableAccessibility());
  std::unique_ptr<TProcess> program = weston.Run({MIDLINE_PROGRAM}, bus.Env());
  const std::optional<TToplevel> host = wldriver::WaitForToplevel(weston.Host(), "");
  ASSERT_TRUE(host);
  std::optional<TRect> client;
  ASSERT_TRUE(xdriver::WaitUntil([&] {
    return (client = FindClientArea(weston.Screenshot(host->Content))).has_value();
  })) << program->Stderr();
  EXPECT_LT(client->Height, 640) << "no title bar above the client area";

  const atspitest::TReport r = atspitest::TScreenReader(bus).Describe("midline");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Form1.window",
       "0 0 " + std::to_string(client->Width) + " " + std::to_string(client->Height)},
      {"Form1.screen",
       "0 0 " + std::to_string(client->Width) + " " + std::to_string(client->Height)},
      {"Form1/Button1.window", "512 88 75 25"},
      {"Form1/Button1.screen", "512 88 75 25"},
  };
  for (const auto& [key, value] : expected) {
    const auto it = r.find(key);
    EXPECT_EQ(it == r.end() ? "(not reported)" : it->second, value) << key;
  }
  program->Kill();
}

}  // namespace
}  // namespace wltest
