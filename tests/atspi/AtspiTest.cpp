// The program as screen readers meet it: on a private session bus whose accessibility bus starts
// on demand, as on a desktop, a client built on the system's own accessibility library finds the
// application, its form and its button, hears the window come up, and presses the button. Where
// accessibility is off, or there is no bus to ask, the program says nothing on any bus and runs
// as before.
#include <X11/keysym.h>

#include "tests/atspi/ScreenReader.h"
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

  TSessionBus Bus{Server.Name()};
  atspitest::TScreenReader Reader{Bus};
};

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
