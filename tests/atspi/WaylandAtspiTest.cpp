// SPDX-License-Identifier: MIT
// The program as screen readers meet it when it is a native Wayland client: on a headless sway
// and a private session bus, both of the test user's, as a desktop's session has them. Wayland
// tells no client where its window is, so the bridge reports the client area at the origin, in
// the compositor's logical pixels; the places are checked against the picture grim reads back.
#include <linux/input-event-codes.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <map>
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
// Keys reach the program's windows in the order they came, so Space held down after the taken
// keys tells when they were decided: once its button shows pushed, they went before it or never.
TEST_F(OnSwayWithAccessibility, AKeyTheListenerTakesNeverReachesTheFormOrTheBox) {
  constexpr const char* kTitle = "Failingform";
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_FAILING_FORM, {"KP_Enter", "Return"});
  const auto& strokes = atspitest::Strokes();
  const std::vector<atspitest::TStroke> taken = {strokes[4], strokes[3]};
  for (const atspitest::TStroke& s : taken) Press(s);
  atspitest::ExpectHeard(*listener, taken);
  Seat.KeyDown(KEY_SPACE);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !ShowsRaisedButton(Picture(), kButton); }))
      << "Space never reached the form";
  EXPECT_TRUE(wldriver::Toplevels(Sway, kTitle).empty()) << "a taken key pressed the button";
  Seat.KeyUp(KEY_SPACE);  // the first press: it fails and shows the box
  const std::optional<TToplevel> box = wldriver::WaitForToplevel(Sway, kTitle);
  ASSERT_TRUE(box) << "no message box";
  // The box's own button, raised until Space pushes it.
  const auto boxButtonRaised = [&] { return FindButton(Sway.Screenshot(box->Content)).Width > 0; };
  ASSERT_TRUE(xdriver::WaitUntil(boxButtonRaised)) << "the box shows no button";

  const std::vector<atspitest::TStroke> inBox = {strokes[0], strokes[1], strokes[5], strokes[4],
                                                 strokes[3]};
  for (const atspitest::TStroke& s : inBox) Press(s);
  atspitest::ExpectHeard(*listener, inBox);
  Seat.KeyDown(KEY_SPACE);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !boxButtonRaised(); }))
      << "Space never reached the box";
  EXPECT_FALSE(wldriver::Toplevels(Sway, kTitle).empty()) << "a taken key closed the box";
  Seat.KeyUp(KEY_SPACE);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, kTitle).empty(); }))
      << "the box stays";
  EXPECT_EQ(CloseAndWait(), 0);
}

// As on X11: a key reaches the listener with the symbol and text the keymap gives it with its
// modifiers, here the compositor's keymap with the layout and modifiers it reports (a second
// layout locked, NumLock), each as a GTK 3 window on the same compositor tells the same listener.
TEST_F(OnSwayWithAccessibility, AKeyReachesTheListenerWithTheKeymapsSymbolAndTextAsInAToolkit) {
  Seat.UseKeymap(atspitest::kKeyTextLayouts, atspitest::kKeyTextOptions);
  ASSERT_TRUE(Bus.EnableAccessibility());
  std::unique_ptr<TProcess> listener = Reader.ListenForKeys();
  // What the listener heard of each press for the window that has the keyboard, by layout and
  // NumLock; empty where the case is not pressed.
  const auto heardFrom = [&](TProcess& Window) {
    std::map<std::string, std::vector<std::string>> heard;
    // The window follows the listener once it registered: Shift until it is heard.
    const std::size_t mark = listener->Stdout().size();
    EXPECT_TRUE(xdriver::WaitUntil([&] {
      Seat.Key(KEY_LEFTSHIFT);
      std::this_thread::sleep_for(std::chrono::milliseconds{100});
      return listener->Stdout().find("key=release 65505", mark) != std::string::npos;
    })) << listener->Stdout()
        << Window.Stderr();
    for (unsigned layout = 0; layout < 2; ++layout) {
      Seat.LockLayout(layout);
      for (int numLock = 0; numLock < 2; ++numLock) {
        if (numLock) Seat.Key(KEY_NUMLOCK);
        std::vector<std::string>& presses =
            heard[std::string(layout ? "ru" : "us") + (numLock ? " NumLock" : "")];
        for (const atspitest::TKeyText& k : atspitest::KeyTexts()) {
          if (!(layout ? k.Ru : k.Us)[numLock]) {
            presses.push_back("");
            continue;
          }
          presses.push_back(atspitest::HeardPress(*listener, k.InputCode + 8, [&] {
            if (k.Shift) Seat.KeyDown(KEY_LEFTSHIFT);
            if (k.Level3) Seat.KeyDown(KEY_RIGHTALT);
            Seat.Key(k.InputCode);
            if (k.Level3) Seat.KeyUp(KEY_RIGHTALT);
            if (k.Shift) Seat.KeyUp(KEY_LEFTSHIFT);
          }));
        }
        if (numLock) Seat.Key(KEY_NUMLOCK);
      }
    }
    Seat.LockLayout(0);
    return heard;
  };

  TProcess::TEnvironment env = Bus.Env();
  env.push_back({"GDK_BACKEND", "wayland"});
  // The toolkit takes its text through the locale's encoding.
  env.push_back({"LC_ALL", "C.UTF-8"});
  std::unique_ptr<TProcess> gtk = Sway.Run({MIDLINE_GTK_WINDOW}, env);
  ASSERT_TRUE(wldriver::WaitForToplevel(Sway, "Form1")) << gtk->Stderr();
  const auto fromGtk = heardFrom(*gtk);
  gtk->Kill();
  ASSERT_TRUE(xdriver::WaitUntil([&] { return wldriver::Toplevels(Sway, "Form1").empty(); }));

  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  const auto fromMidline = heardFrom(*Program);
  for (const auto& [name, ours] : fromMidline) {
    SCOPED_TRACE(name);
    const std::vector<std::string>& toolkits = fromGtk.at(name);
    const bool ru = name.starts_with("ru");
    const int numLock = name.ends_with("NumLock") ? 1 : 0;
    for (std::size_t i = 0; i < atspitest::KeyTexts().size(); ++i) {
      const atspitest::TKeyText& k = atspitest::KeyTexts()[i];
      const char* text = (ru ? k.Ru : k.Us)[numLock];
      if (!text) continue;
      SCOPED_TRACE(k.Name);
      const atspitest::TKeyHeard heard(ours[i]), gtkHeard(toolkits[i]);
      EXPECT_EQ(heard.Text, text) << ours[i];
      EXPECT_EQ(heard.IsText, !std::string(text).starts_with("KP_")) << ours[i];
      EXPECT_EQ(heard.Symbol, gtkHeard.Symbol) << ours[i] << " | " << toolkits[i];
      EXPECT_EQ(heard.Code, gtkHeard.Code);
      // The toolkit's carry the group too (bit 13), which the program leaves to the symbol.
      EXPECT_EQ(heard.Modifiers, gtkHeard.Modifiers & ~0x2000ul);
      EXPECT_EQ(heard.Text, gtkHeard.Text);
    }
  }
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
