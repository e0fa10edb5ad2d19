// SPDX-License-Identifier: MIT
// The program as screen readers meet it: on a private session bus whose accessibility bus starts
// on demand, as on a desktop, a client built on the system's own accessibility library finds the
// application, its form and its button, hears the window come up, and presses the button. Where
// accessibility is off, or there is no bus to ask, the program says nothing on any bus and runs
// as before.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "tests/atspi/ScreenReader.h"
#include "tests/support/Utf8Cases.h"
#include "tests/x11/X11Test.h"

// After the test framework, whose names Xlib's macros would take.
#include <X11/XKBlib.h>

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
  // Presses the pointer on Target, a button, and waits until it shows pushed: input after held
  // keys waits for them, so every key pressed before has reached its window by then, or never
  // will. The pointer then leaves the button before its release, which so clicks nothing.
  bool PointerPressReached(xdriver::TWindow Target) {
    Display.MoveTo(Target, 10, 10);
    Display.Press();
    const bool pushed =
        xdriver::WaitUntil([&] { return Display.Grab(Target).At(0, 0) != Rgb(255, 255, 255); });
    Display.MoveTo(Display.Root(), 0, 0);
    Display.Release();
    return pushed;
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
  ASSERT_TRUE(PointerPressReached(Button));
  EXPECT_EQ(Differences(Picture(), {}), "") << "a taken key pressed the button";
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
  const xdriver::TWindow ok = Display.FindChild(box, "OK");
  ASSERT_NE(ok, 0u);
  ASSERT_TRUE(PointerPressReached(ok));
  EXPECT_TRUE(Display.Viewable(box)) << "a taken key closed the box";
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
  // Nor when another client tells it, falsely, that one came.
  ASSERT_EQ(Ask({"forge", "midline", "listener-registered"})["forged"], "True");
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

// Any client on the bus may send the program signals of its own making: that the registry left
// (as if from the bus) and that a listener came (as if from the registry). Neither counts: keys
// still go to the registry first, the listener hears them, and the KP_Enter it takes, Orca's
// "where am I", never presses the button.
TEST_F(OnTheAccessibilityBus, SignalsForgedByAnotherClientChangeNothing) {
  std::unique_ptr<TProcess> listener = StartListened(MIDLINE_PROGRAM, {"KP_Enter"});
  ASSERT_EQ(Ask({"forge", "midline", "listener-registered", "registry-gone"})["forged"], "True");
  const atspitest::TStroke& enter = atspitest::Strokes()[4];
  Press(enter);
  ASSERT_TRUE(PointerPressReached(Button));
  EXPECT_EQ(Differences(Picture(), {}), "") << "KP_Enter pressed the button";
  Press(atspitest::Strokes()[2]);  // Space
  atspitest::ExpectHeard(*listener, {enter, atspitest::Strokes()[2]});
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// The first program on a new accessibility bus starts the registry with its registration, and
// hears the registry's name appear: it is registered once all the same, and a client walking the
// desktop meets it once.
TEST_F(OnTheAccessibilityBus, TheProgramThatStartsTheRegistryIsListedOnce) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  EXPECT_EQ(Ask({"desktop", "midline"})["applications"], "midline");
  EXPECT_EQ(CloseAndWait(), 0);
}

// An error answer repeats the name it was asked about only up to a bound: calls that name an
// interface, a property or an object of megabytes are answered in bytes, each with the error a
// shorter unknown name gets, and the program goes on answering.
TEST_F(OnTheAccessibilityBus, AnErrorAnswerRepeatsABoundedPartOfTheNameAskedAbout) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  constexpr int kNameBytes = 16 << 20;
  TReport r = Ask({"echo", "midline", std::to_string(kNameBytes)});
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"getall", "org.freedesktop.DBus.Error.UnknownInterface"},
      {"get.interface", "org.freedesktop.DBus.Error.UnknownProperty"},
      {"get.property", "org.freedesktop.DBus.Error.UnknownProperty"},
      {"object", "org.freedesktop.DBus.Error.UnknownObject"},
  };
  for (const auto& [call, error] : expected) {
    SCOPED_TRACE(call);
    std::istringstream answer(r[call]);
    std::string name;
    std::size_t bytes = 0;
    answer >> name >> bytes;
    EXPECT_EQ(name, error) << r[call];
    EXPECT_GT(bytes, 0u);
    // The bound, the count of bytes, the words around them and the client library's prefix.
    EXPECT_LT(bytes, 256u);
  }
  EXPECT_EQ(Ask({"describe", "midline"})["application.children"], "Form1");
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
  // Input after held keys waits for them: once a pointer press on the button, given now, shows it
  // pushed, Space was decided before it (at its bound, the registry stopped), and had it clicked
  // the line would be there. The pointer then leaves the button before its release: no click.
  Display.MoveTo(Button, 10, 10);
  Display.Press();
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return Display.Grab(Button).At(0, 0) != Rgb(255, 255, 255);
  })) << "the pointer never reached the button";
  EXPECT_EQ(Differences(Picture(), {}), "") << "the held Space clicked";
  Display.MoveTo(Form, 10, 10);
  Display.Release();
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

// Keys reach a screen reader with the symbol and the text the keymap gives them with their
// modifiers: the second layout's letters, the keypad's digits with NumLock, the keypad's
// operators and a level-three symbol, each as a GTK 3 window tells the same listener. The keys
// are pressed by their places (the key that types the symbol in the first layout, without
// modifiers).
TEST_F(OnTheAccessibilityBus, AKeyReachesTheListenerWithTheKeymapsSymbolAndTextAsInAToolkit) {
  using TKeyCase = atspitest::TKeyText;
  const std::vector<TKeyCase>& keys = atspitest::KeyTexts();
  struct TLayout {
    const char* Name;
    int Group;
  };
  // One keymap with both layouts, as a desktop that switches between them has it.
  ASSERT_EQ(
      TProcess({"/usr/bin/setxkbmap", "-display", Server.Name(), "-layout",
                atspitest::kKeyTextLayouts, "-option", "", "-option", atspitest::kKeyTextOptions})
          .Wait(),
      0);
  const std::vector<TLayout> layouts = {{"us", 0}, {"ru", 1}};

  ASSERT_TRUE(Bus.EnableAccessibility());
  std::unique_ptr<TProcess> listener = Reader.ListenForKeys();
  // Presses the key at Place, with the case's modifiers; what the listener heard of its press.
  const auto pressed = [&](const TKeyCase& K) {
    const unsigned code = XKeysymToKeycode(Display.Dpy(), K.Place);
    const std::string heard = atspitest::HeardPress(*listener, code, [&] {
      if (K.Shift) Display.KeyDown(XK_Shift_L);
      if (K.Level3) Display.KeyDown(XK_ISO_Level3_Shift);
      Display.Key(K.Place);
      if (K.Level3) Display.KeyUp(XK_ISO_Level3_Shift);
      if (K.Shift) Display.KeyUp(XK_Shift_L);
    });
    EXPECT_NE(heard, "") << K.Name << " not heard: " << listener->Stdout();
    return heard;
  };
  // What the listener heard of each press for the window that has the keyboard, in each
  // layout, NumLock off and on.
  const auto heardFrom = [&](TProcess& Window, xdriver::TWindow W) {
    std::map<std::string, std::vector<std::string>> heard;
    Display.Focus(W);
    // The window follows the listener once it registered: Shift until it is heard.
    const std::size_t mark = listener->Stdout().size();
    EXPECT_TRUE(xdriver::WaitUntil([&] {
      Display.Key(XK_Shift_L);
      std::this_thread::sleep_for(std::chrono::milliseconds{100});
      return listener->Stdout().find("key=release 65505", mark) != std::string::npos;
    })) << listener->Stdout()
        << Window.Stderr();
    for (const TLayout& layout : layouts) {
      XkbLockGroup(Display.Dpy(), XkbUseCoreKbd, static_cast<unsigned>(layout.Group));
      for (int numLock = 0; numLock < 2; ++numLock) {
        if (numLock) Display.Key(XK_Num_Lock);
        std::vector<std::string>& presses =
            heard[std::string(layout.Name) + (numLock ? " NumLock" : "")];
        for (const TKeyCase& k : keys)
          presses.push_back((layout.Group ? k.Ru : k.Us)[numLock] ? pressed(k) : "");
        if (numLock) Display.Key(XK_Num_Lock);
      }
    }
    XkbLockGroup(Display.Dpy(), XkbUseCoreKbd, 0);
    XSync(Display.Dpy(), False);
    return heard;
  };

  TEnvironment env = Bus.Env();
  env.push_back({"DISPLAY", Server.Name()});
  // The toolkit takes its text through the locale's encoding.
  env.push_back({"LC_ALL", "C.UTF-8"});
  TProcess gtk({MIDLINE_GTK_WINDOW}, env);
  const xdriver::TWindow gtkWindow = Display.WaitForWindow("Form1");
  ASSERT_NE(gtkWindow, 0u) << gtk.Stderr();
  const auto fromGtk = heardFrom(gtk, gtkWindow);
  gtk.Kill();
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.FindWindow("Form1") == 0; }));

  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  const auto fromMidline = heardFrom(*Program, Form);
  for (const TLayout& layout : layouts)
    for (int numLock = 0; numLock < 2; ++numLock) {
      const std::string name = std::string(layout.Name) + (numLock ? " NumLock" : "");
      SCOPED_TRACE(name);
      const std::vector<std::string>& gtkPresses = fromGtk.at(name);
      const std::vector<std::string>& ours = fromMidline.at(name);
      ASSERT_EQ(ours.size(), keys.size());
      ASSERT_EQ(gtkPresses.size(), keys.size());
      for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].Name);
        const char* text = (layout.Group ? keys[i].Ru : keys[i].Us)[numLock];
        if (!text) continue;
        const atspitest::TKeyHeard heard(ours[i]), toolkits(gtkPresses[i]);
        EXPECT_EQ(heard.Text, text) << ours[i];
        EXPECT_EQ(heard.Symbol, toolkits.Symbol) << ours[i] << " | " << gtkPresses[i];
        EXPECT_EQ(heard.Code, toolkits.Code);
        // The toolkit's carry the group too (bit 13), which the program leaves to the symbol.
        EXPECT_EQ(heard.Modifiers, toolkits.Modifiers & ~0x2000ul);
        EXPECT_EQ(heard.Text, toolkits.Text);
        // A character is text, a key's name is not (the toolkit calls every key text).
        EXPECT_EQ(heard.IsText, !std::string(text).starts_with("KP_")) << ours[i];
      }
    }
  EXPECT_EQ(CloseAndWait(), 0);
}

// The accessibility bus is the one the program is handed first: AT_SPI_BUS_ADDRESS, then the
// root window's AT_SPI_BUS that an X desktop's launcher writes, then the session's launcher, as
// toolkits look for it. In each case the sources after the one that counts name another bus,
// and the program is found on the bus of the first.
TEST_F(OnXvfb, TheAccessibilityBusIsTheOneHandedOverFirst) {
  // Two sessions whose launchers write nothing on the display, each with an accessibility bus.
  TSessionBus handed(""), session("");
  ASSERT_TRUE(handed.EnableAccessibility());
  ASSERT_TRUE(session.EnableAccessibility());
  const std::string handedBus = handed.AccessibilityBusAddress();
  const std::string sessionBus = session.AccessibilityBusAddress();
  ASSERT_NE(handedBus, "");
  ASSERT_NE(sessionBus, handedBus);
  TPrivateDir noBus;
  struct TCase {
    const char* Name;
    TEnvironment Env;
    std::string OnRoot;
    const TSessionBus& FoundOn;
  };
  const auto withSession = [&](TEnvironment Env) {
    TEnvironment env = session.Env();
    env.insert(env.end(), Env.begin(), Env.end());
    return env;
  };
  const std::vector<TCase> cases = {
      {"AT_SPI_BUS_ADDRESS", withSession({{"AT_SPI_BUS_ADDRESS", handedBus}}), sessionBus, handed},
      {"AT_SPI_BUS_ADDRESS without a session bus",
       {{"AT_SPI_BUS_ADDRESS", handedBus},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
        {"XDG_RUNTIME_DIR", noBus.Path()}},
       "",
       handed},
      {"the root window's AT_SPI_BUS", withSession({}), handedBus, handed},
      {"the session's launcher", withSession({}), "", session},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string root = "-root";
    if (!c.OnRoot.empty()) {
      ASSERT_EQ(TProcess({"/usr/bin/xprop", "-display", Server.Name(), root, "-f", "AT_SPI_BUS",
                          "8s", "-set", "AT_SPI_BUS", c.OnRoot})
                    .Wait(),
                0);
    }
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, c.Env));
    EXPECT_EQ(atspitest::TScreenReader(c.FoundOn).Describe("midline")["application.children"],
              "Form1");
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
    if (!c.OnRoot.empty()) {
      ASSERT_EQ(
          TProcess({"/usr/bin/xprop", "-display", Server.Name(), root, "-remove", "AT_SPI_BUS"})
              .Wait(),
          0);
    }
  }
}

}  // namespace
}  // namespace x11test
