// SPDX-License-Identifier: MIT
// The program as screen readers meet it: on a private session bus whose accessibility bus starts
// on demand, as on a desktop, a client built on the system's own accessibility library finds the
// application, its form and its button, hears the window come up, and presses the button. Where
// accessibility is off, or there is no bus to ask, the program says nothing on any bus and runs
// as before.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/atspi/ScreenReader.h"
#include "tests/support/Utf8Cases.h"
#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

using atspitest::TReport;
using xdriver::TPrivateDir;
using xdriver::TProcess;
using xdriver::TSessionBus;
using TEnvironment = TProcess::TEnvironment;

class OnTheAccessibilityBus : public OnXvfb {
 public:
  void StartAccessible(const std::string& Path = MIDLINE_PROGRAM) {
    ASSERT_TRUE(Bus.EnableAccessibility());
    ASSERT_NO_FATAL_FAILURE(Start(Path, {}, Bus.Env()));
  }
  TReport Ask(std::vector<std::string> Args) { return Reader.Ask(std::move(Args)); }
  std::string PressByAction(const std::string& Application) { return Reader.Press(Application); }

  // Starts Path accessible with a keystroke listener taking the keys whose text is in Take, and
  // gives the form the keyboard; returns once the program tells the listener its keys.
  std::unique_ptr<TProcess> StartListened(const std::string& Path,
                                          const std::vector<std::string>& Take = {}) {
    EXPECT_TRUE(Bus.EnableAccessibility());
    std::unique_ptr<TProcess> listener = Reader.ListenForKeys(Take);
    Start(Path, {}, Bus.Env());
    Display.Focus(Form);
    // Shift alone does nothing in the form; the program follows the listeners once registered.
    EXPECT_TRUE(atspitest::Heard(*listener, "key=release 65505", [&] { Display.Key(XK_Shift_L); }))
        << listener->Stdout() << listener->Stderr();
    return listener;
  }
  void Press(const atspitest::TStroke& S) {
    if (S.Shift) Display.KeyDown(XK_Shift_L);
    Display.Key(S.Symbol);
    if (S.Shift) Display.KeyUp(XK_Shift_L);
  }
  // Whether the picture stays Expected for longer than a key waits for the registry: a key the
  // program held reaches the form within that time or never.
  bool StaysFor(const TPixels& Expected, const std::vector<TRect>& Skip = {kButton}) {
    const auto end = std::chrono::steady_clock::now() + 2 * kKeyWait;
    while (std::chrono::steady_clock::now() < end)
      if (Differences(Picture(), Expected, Skip) != "") return false;
    return true;
  }

  static constexpr std::chrono::milliseconds kKeyWait{500};  // as the bridge waits

  // With the failing form's error box up (pressed through its action) and the registry
  // stopped: Space, then a click on Button1. Whether the failed press's half line and the
  // click's whole line came, how long that took, and the box; the registry goes on again.
  struct TSpaceThenClick {
    bool Drawn = false;
    std::chrono::steady_clock::duration Waited{};
    xdriver::TWindow Box = 0;
  };
  void SpaceThenClickWithTheBoxUp(TSpaceThenClick& Result) {
    constexpr const char* kTitle = "Failingform";
    EXPECT_EQ(PressByAction(kTitle), "True");
    Result.Box = Display.WaitForWindow(kTitle);
    ASSERT_NE(Result.Box, 0u) << "no message box";
    ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == Result.Box; }));
    const int registry = Reader.RegistryPid();
    ASSERT_GT(registry, 0);
    ASSERT_EQ(kill(registry, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    Display.Key(XK_space);
    Display.Click(Button);
    TPixels both = PlottedPixels(0, 0, 170, 130);
    both.insert(Line().begin(), Line().end());
    Result.Drawn = xdriver::WaitUntil([&] { return Differences(Picture(), both) == ""; });
    Result.Waited = std::chrono::steady_clock::now() - start;
    kill(registry, SIGCONT);
  }

  TSessionBus Bus{Server.Name()};
  atspitest::TScreenReader Reader{Bus};
};

// A screen reader hears every key first, with its symbol, code, modifiers and text; the form
// then acts on those the listener let through.
TEST_F(OnTheAccessibilityBus, AKeystrokeListenerHearsEveryKeyAndTheFormGetsThem) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_PROGRAM);
  for (const atspitest::TStroke& s : atspitest::Strokes()) Press(s);
  atspitest::ExpectHeard(*listener, atspitest::Strokes());

  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// Orca's "where am I" is KP_Enter: a key the listener takes never reaches the form, press or
// release, while the keys it lets through still do.
TEST_F(OnTheAccessibilityBus, AKeyTheListenerTakesNeverReachesTheForm) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_PROGRAM, {"KP_Enter", "space"});
  const auto& strokes = atspitest::Strokes();
  const std::vector<atspitest::TStroke> taken = {strokes[4], strokes[2]};
  for (const atspitest::TStroke& s : taken) Press(s);
  atspitest::ExpectHeard(*listener, taken);
  EXPECT_TRUE(StaysFor({}));
  Press(strokes[3]);  // Return
  atspitest::ExpectHeard(*listener, {strokes[3]});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
  EXPECT_EQ(CloseAndWait(), 0);
}

// The error box: the listener hears its keys; the keys it takes leave the box up.
TEST_F(OnTheAccessibilityBus, TheErrorBoxsKeysGoToTheListenerFirst) {
  constexpr const char* kTitle = "Failingform";
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_FAILING_FORM, {"KP_Enter", "space"});
  EXPECT_EQ(PressByAction(kTitle), "True");
  const xdriver::TWindow box = Display.WaitForWindow(kTitle);
  ASSERT_NE(box, 0u) << "no message box";
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == box; }));
  const auto& strokes = atspitest::Strokes();
  const std::vector<atspitest::TStroke> kept = {strokes[0], strokes[1], strokes[5], strokes[4],
                                                strokes[2]};
  for (const atspitest::TStroke& s : kept) Press(s);
  atspitest::ExpectHeard(*listener, kept);
  const auto end = std::chrono::steady_clock::now() + 2 * kKeyWait;
  while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(Display.Viewable(box)) << "gone";
  Press(strokes[3]);  // Return
  atspitest::ExpectHeard(*listener, {strokes[3]});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(box); })) << "the box stays";
  EXPECT_EQ(CloseAndWait(), 0);
}

// With no screen reader listening for keys the program tells the bus nothing of them; once
// one registers, it does.
TEST_F(OnTheAccessibilityBus, KeysGoToTheBusOnlyWhileAListenerIsRegistered) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  Display.Focus(Form);
  ASSERT_EQ(Ask({"describe", "midline"})["application.children"], "Form1");
  TProcess monitor({"/usr/bin/dbus-monitor", "--address", Bus.AccessibilityBusAddress(),
                    "interface='org.a11y.atspi.DeviceEventController'"});
  ASSERT_TRUE(xdriver::WaitUntil(
      [&] { return monitor.Stdout().find("member=NameLost") != std::string::npos; }));
  for (const atspitest::TStroke& s : atspitest::Strokes()) Press(s);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(monitor.Stdout().find("NotifyListenersSync"), std::string::npos) << monitor.Stdout();

  std::unique_ptr<TProcess> listener = Reader.ListenForKeys();
  EXPECT_TRUE(atspitest::Heard(*listener, "key=release 65505", [&] { Display.Key(XK_Shift_L); }));
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return monitor.Stdout().find("member=NotifyListenersSync") != std::string::npos;
  })) << monitor.Stdout();
  EXPECT_EQ(CloseAndWait(), 0);
}

// A registry that stops answering: each key still reaches the form, once it waited its bound,
// and in order (the press before its release, or no click).
TEST_F(OnTheAccessibilityBus, WithARegistryThatNeverAnswersKeysArriveLateAndInOrder) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_PROGRAM);
  const int registry = Reader.RegistryPid();
  ASSERT_GT(registry, 0);
  ASSERT_EQ(kill(registry, SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  Display.Key(XK_Tab);
  Display.KeyDown(XK_space);
  Display.KeyUp(XK_space);
  const bool drawn = xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; });
  const auto waited = std::chrono::steady_clock::now() - start;
  kill(registry, SIGCONT);
  EXPECT_TRUE(drawn);
  EXPECT_GE(waited, kKeyWait - std::chrono::milliseconds{50}) << "not held";
  EXPECT_LT(waited, kKeyWait + std::chrono::seconds{2}) << "held past the bound";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A press held for the registry while the form lost the keyboard never reaches it: no key stays
// down in a form that was told to forget it (the button stays raised).
TEST_F(OnTheAccessibilityBus, AKeyHeldWhileTheFormLosesTheKeyboardIsDropped) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_PROGRAM);
  const int registry = Reader.RegistryPid();
  ASSERT_GT(registry, 0);
  ASSERT_EQ(kill(registry, SIGSTOP), 0);
  Display.KeyDown(XK_space);
  Display.Focus(Display.Root());
  Display.KeyUp(XK_space);
  std::this_thread::sleep_for(2 * kKeyWait);
  kill(registry, SIGCONT);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Display.Grab(Button).At(0, 0), Rgb(255, 255, 255)) << "the button stays down";
  EXPECT_EQ(Differences(Picture(), {}), "");
  EXPECT_EQ(CloseAndWait(), 0);
}

// Input comes to the form in the order the user gave it, while keys wait for the registry: a
// click after a held key waits for it. Here Space dismisses the error box and the click after
// it, on the form's button, finds the box gone and draws the line; no later than the keys
// before it, with a registry that never answers.
TEST_F(OnTheAccessibilityBus, AClickAfterAHeldKeyComesAfterItAndNoLater) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_FAILING_FORM);
  TSpaceThenClick r;
  ASSERT_NO_FATAL_FAILURE(SpaceThenClickWithTheBoxUp(r));
  EXPECT_TRUE(r.Drawn) << "the click reached the form while the box was up";
  EXPECT_FALSE(Display.Viewable(r.Box));
  EXPECT_GE(r.Waited, kKeyWait - std::chrono::milliseconds{50}) << "the click went before Space";
  EXPECT_LT(r.Waited, kKeyWait + std::chrono::seconds{2}) << "held past the keys' bound";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The same for a close request: Space's press fails and shows the box, so the close that came
// after it is refused while the box is up, as it is without a screen reader.
TEST_F(OnTheAccessibilityBus, ACloseRequestAfterAHeldKeyComesAfterIt) {
  constexpr const char* kTitle = "Failingform";
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_FAILING_FORM);
  const int registry = Reader.RegistryPid();
  ASSERT_GT(registry, 0);
  ASSERT_EQ(kill(registry, SIGSTOP), 0);
  Display.Key(XK_space);
  Display.Close(Form);
  const xdriver::TWindow box = Display.WaitForWindow(kTitle);
  kill(registry, SIGCONT);
  ASSERT_NE(box, 0u) << "closed before Space pressed the button";
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_TRUE(Display.Viewable(Form));
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Focused() == box; }));
  Display.Key(XK_Return);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(box); })) << "the box stays";
  EXPECT_EQ(CloseAndWait(), 0);
}

// With no keystroke listener nothing waits, even for a registry that never answers: Space
// dismisses the box at once and the click after it draws the line at once.
TEST_F(OnTheAccessibilityBus, WithNoListenerInputGoesOnAtOnceInOrder) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible(MIDLINE_FAILING_FORM));
  Display.Focus(Form);
  TSpaceThenClick r;
  ASSERT_NO_FATAL_FAILURE(SpaceThenClickWithTheBoxUp(r));
  EXPECT_TRUE(r.Drawn);
  EXPECT_LT(r.Waited, kKeyWait) << "held for a registry nobody listens at";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The registry killed: restarted by the next question to it, it has the program among its
// children again at once, announced as when the window came up.
TEST_F(OnTheAccessibilityBus, AfterTheRegistryRestartsTheProgramIsBack) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  Display.Focus(Form);
  ASSERT_EQ(Ask({"describe", "midline"})["application.children"], "Form1");
  const int registry = Reader.RegistryPid();
  ASSERT_GT(registry, 0);
  ASSERT_EQ(kill(registry, SIGKILL), 0);
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Reader.RegistryPid() == -1; }));
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<TProcess> listener = Reader.Listen("midline");
  EXPECT_TRUE(atspitest::HeardFocused(*listener, 1)) << listener->Stdout();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{3});
  const TRect client = Display.Geometry(Form);
  const auto [formLeft, formTop] = Display.RootPosition(Form);
  const auto [buttonLeft, buttonTop] = Display.RootPosition(Button);
  atspitest::ExpectTree(Reader.Describe("midline"),
                        {{formLeft, formTop, client.Width, client.Height},
                         {buttonLeft, buttonTop, kButton.Width, kButton.Height},
                         kButton},
                        true);
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(OnTheAccessibilityBus, GrabFocusGivesTheButtonTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  Display.Focus(Form);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Reader.Grab("midline"), "True");
  Display.Key(XK_space);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(OnTheAccessibilityBus, AScreenReaderFindsTheFormAndItsButtonWhereTheyAre) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  // As a window manager hands the keyboard to a new window.
  Display.Focus(Form);
  ASSERT_NO_FATAL_FAILURE(Sync());
  const auto [formLeft, formTop] = Display.RootPosition(Form);
  const TRect client = Display.Geometry(Form);
  const auto [buttonLeft, buttonTop] = Display.RootPosition(Button);
  const atspitest::TPlaces places{{formLeft, formTop, client.Width, client.Height},
                                  {buttonLeft, buttonTop, kButton.Width, kButton.Height},
                                  kButton};
  atspitest::ExpectTree(Reader.Describe("midline"), places, true);

  // Another window takes the keyboard: neither the form nor its button has it then.
  Display.Focus(Display.Root());
  ASSERT_NO_FATAL_FAILURE(Sync());
  atspitest::ExpectTree(Reader.Describe("midline"), places, false);
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnTheAccessibilityBus, TheWindowComingUpLosingAndRegainingTheKeyboardIsAnnounced) {
  ASSERT_TRUE(Bus.EnableAccessibility());
  std::unique_ptr<TProcess> listener = Reader.Listen("midline", 2);
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  Display.Focus(Form);
  ASSERT_TRUE(atspitest::HeardFocused(*listener, 1)) << listener->Stdout();
  Display.Focus(Display.Root());
  ASSERT_NO_FATAL_FAILURE(Sync());
  Display.Focus(Form);
  atspitest::ExpectAnnounced(*listener, true);
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(OnTheAccessibilityBus, TheClickActionDrawsExactlyTheLine) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    EXPECT_EQ(PressByAction("midline"), "True");
    EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Differences(Picture(), Line()), "");
  }
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A form's accessible name is its caption as the window system shows it, whatever the bytes: the
// bus takes only valid UTF-8, and each malformed part is one U+FFFD, as in the window's title. A
// noncharacter, which the bus refuses, is U+FFFD too.
TEST_F(OnTheAccessibilityBus, AFormsNameIsItsCaptionAsShownWhateverTheBytes) {
  constexpr const char* kTitle = "Failingform";  // the test program's default title
  ASSERT_TRUE(Bus.EnableAccessibility());
  TEnvironment env = Bus.Env();
  env.push_back({"DISPLAY", Server.Name()});
  for (const TUtf8Case& c : Utf8Cases()) {
    SCOPED_TRACE(c.Name);
    TProcess program({MIDLINE_FAILING_FORM, "caption", c.Bytes}, env);
    const xdriver::TWindow form = Display.WaitForWindow(c.Text);
    ASSERT_NE(form, 0u) << program.Stderr();
    EXPECT_EQ(Ask({"describe", kTitle})["application.children"],
              c.OnTheBus.empty() ? c.Text : c.OnTheBus);
    Display.Close(form);
    EXPECT_EQ(program.Wait(), 0);
  }
}

TEST_F(OnTheAccessibilityBus, AFailingPressByActionShowsTheBoxAndTheFormGoesOn) {
  constexpr const char* kTitle = "Failingform";  // the test program's default title
  ASSERT_NO_FATAL_FAILURE(StartAccessible(MIDLINE_FAILING_FORM));
  EXPECT_EQ(PressByAction(kTitle), "True");
  const xdriver::TWindow box = Display.WaitForWindow(kTitle);
  ASSERT_NE(box, 0u) << "no message box";
  const auto [formLeft, formTop] = Display.RootPosition(Form);
  const TRect boxOnRoot = Display.Outer(box);
  const TRect onForm{boxOnRoot.Left - formLeft, boxOnRoot.Top - formTop, boxOnRoot.Width,
                     boxOnRoot.Height};
  EXPECT_EQ(Differences(Picture(), PlottedPixels(0, 0, 170, 130), {kButton, onForm}), "");

  // The box is what a screen reader meets now; the form's button takes no press meanwhile.
  TReport r = Ask({"describe", kTitle});
  EXPECT_EQ(r["application.children"], std::string("Form1 ") + kTitle);
  EXPECT_EQ(r[std::string(kTitle) + ".role"], atspitest::kRoleAlert);
  // Its message is text a screen reader reads word by word.
  const std::string message = "The first press fails on purpose, half-way through the line";
  const std::string label = std::string(kTitle) + "/" + message;
  EXPECT_EQ(r[label + ".role"], atspitest::kRoleLabel);
  EXPECT_EQ(r[label + ".text"], message);
  EXPECT_EQ(r[label + ".words"],
            "The |first |press |fails |on |purpose, |half-way |through |the |line");
  EXPECT_EQ(r["Form1/Button1.states"].find("sensitive"), std::string::npos);
  EXPECT_EQ(PressByAction(kTitle), "False");

  Display.Key(XK_Return);
  EXPECT_TRUE(xdriver::WaitUntil([&] { return !Display.Viewable(box); })) << "the box stays";
  EXPECT_EQ(PressByAction(kTitle), "True");
  TPixels both = PlottedPixels(0, 0, 170, 130);
  both.insert(Line().begin(), Line().end());
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), both) == ""; }));
  EXPECT_EQ(Display.FindWindow(kTitle), 0u) << "a second box";
  EXPECT_EQ(CloseAndWait(), 0);
}

TEST_F(OnTheAccessibilityBus, ABusThatGoesAwayChangesNothingElse) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  ASSERT_EQ(Ask({"describe", "midline"})["application.children"], "Form1");
  const std::string accessibilityBus = Bus.AccessibilityBusAddress();
  ASSERT_TRUE(Bus.Answers(accessibilityBus)) << accessibilityBus;
  // The session ends: the launcher and the accessibility bus go with it.
  Bus.Kill();
  EXPECT_TRUE(xdriver::WaitUntil(
      [&] { return !Bus.Answers(Bus.Address()) && !Bus.Answers(accessibilityBus); }));
  Display.Click(Button);
  ASSERT_NO_FATAL_FAILURE(Sync());
  EXPECT_EQ(Differences(Picture(), Line()), "");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

using atspitest::TSilentSocket;

TEST_F(OnXvfb, WithAccessibilityOffOrNoBusToAskTheProgramSaysNothingAndRunsAsBefore) {
  struct TCase {
    const char* Name;
    // The program's environment, and whether it has a bus the test can watch.
    std::function<TEnvironment(const TPrivateDir&, std::optional<TSessionBus>&)> Setup;
  };
  const std::vector<TCase> cases = {
      {"no session bus",
       [](const TPrivateDir& Dir, std::optional<TSessionBus>&) {
         return TEnvironment{{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                             {"XDG_RUNTIME_DIR", Dir.Path()}};
       }},
      {"a bus that never answers",
       [](const TPrivateDir& Dir, std::optional<TSessionBus>&) {
         return TEnvironment{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + Dir.Path() + "/silent"},
                             {"XDG_RUNTIME_DIR", Dir.Path()}};
       }},
      {"accessibility off",
       [this](const TPrivateDir&, std::optional<TSessionBus>& Bus) {
         Bus.emplace(Server.Name());
         return Bus->Env();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPrivateDir dir;
    TSilentSocket silent(dir.Path() + "/silent");
    std::optional<TSessionBus> bus;
    const TEnvironment env = c.Setup(dir, bus);
    std::unique_ptr<TProcess> monitor;
    if (bus) {
      monitor = std::make_unique<TProcess>(
          std::vector<std::string>{"/usr/bin/dbus-monitor", "--session"}, bus->Env());
      // It prints the name it gives up on becoming a monitor.
      ASSERT_TRUE(xdriver::WaitUntil(
          [&] { return monitor->Stdout().find("member=NameLost") != std::string::npos; }));
    }
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, env));
    Display.Click(Button);
    ASSERT_NO_FATAL_FAILURE(Sync());
    EXPECT_EQ(Differences(Picture(), Line()), "");
    if (monitor) {
      // Asked whether accessibility is on and told no, it waits to be told otherwise, and never
      // asks where the accessibility bus is.
      EXPECT_TRUE(xdriver::WaitUntil([&] {
        return monitor->Stdout().find("member='PropertiesChanged'") != std::string::npos;
      })) << monitor->Stdout();
      EXPECT_EQ(monitor->Stdout().find("GetAddress"), std::string::npos) << monitor->Stdout();
    }
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

}  // namespace
}  // namespace x11test
