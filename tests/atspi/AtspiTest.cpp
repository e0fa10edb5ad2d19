// The program as screen readers meet it: on a private session bus whose accessibility bus starts
// on demand, as on a desktop, a client built on the system's own accessibility library finds the
// application, its form and its button, hears the window come up, and presses the button. Where
// accessibility is off, or there is no bus to ask, the program says nothing on any bus and runs
// as before.
#include <X11/keysym.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "tests/support/SessionBus.h"
#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

using xdriver::TPrivateDir;
using xdriver::TProcess;
using xdriver::TSessionBus;
using TEnvironment = TProcess::TEnvironment;
using std::chrono::milliseconds;

// What the client reported, one key=value a line.
using TReport = std::map<std::string, std::string>;

TReport Parse(const std::string& Text) {
  TReport report;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      report[line.substr(0, eq)] = line.substr(eq + 1);
  return report;
}

std::vector<std::string> ClientArgv(std::vector<std::string> Args) {
  // The system's Python, which alone sees the system's accessibility module.
  Args.insert(Args.begin(), {"/usr/bin/python3", MIDLINE_ATSPI_CLIENT});
  return Args;
}

std::string Extents(int Left, int Top, int Width, int Height) {
  return std::to_string(Left) + " " + std::to_string(Top) + " " + std::to_string(Width) + " " +
         std::to_string(Height);
}

class OnTheAccessibilityBus : public OnXvfb {
 public:
  void StartAccessible(const std::string& Path = MIDLINE_PROGRAM) {
    ASSERT_TRUE(Bus.EnableAccessibility());
    ASSERT_NO_FATAL_FAILURE(Start(Path, {}, Bus.Env()));
  }

  // Runs the client with Args to its end and returns what it reported.
  TReport Ask(std::vector<std::string> Args) {
    TProcess client(ClientArgv(std::move(Args)), Bus.Env());
    const std::optional<int> code = client.Wait(milliseconds{30000});
    EXPECT_EQ(code, 0) << client.Stderr();
    return Parse(client.Stdout());
  }

  // Presses through the client as a screen reader's user does; whether the button took it.
  std::string PressByAction(const std::string& Application) {
    return Ask({"press", Application, "Form1", "Button1"})["pressed"];
  }

  TSessionBus Bus{Server.Name()};
};

TEST_F(OnTheAccessibilityBus, AScreenReaderFindsTheFormAndItsButtonWhereTheyAre) {
  ASSERT_NO_FATAL_FAILURE(StartAccessible());
  // As a window manager hands the keyboard to a new window.
  Display.Focus(Form);
  ASSERT_NO_FATAL_FAILURE(Sync());
  TReport r = Ask({"describe", "midline"});

  const auto [formLeft, formTop] = Display.RootPosition(Form);
  const TRect client = Display.Geometry(Form);
  const auto [buttonLeft, buttonTop] = Display.RootPosition(Button);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"application.role", "application"},
      {"application.toolkit", "midline"},
      {"application.version", MIDLINE_VERSION},
      {"application.children", "Form1"},
      {"Form1.role", "frame"},
      {"Form1.parent", "midline"},
      {"Form1.states", "active enabled resizable sensitive showing visible"},
      {"Form1.screen", Extents(formLeft, formTop, client.Width, client.Height)},
      {"Form1.window", Extents(0, 0, client.Width, client.Height)},
      {"Form1.children", "Button1"},
      {"Form1/Button1.role", "push button"},
      {"Form1/Button1.parent", "Form1"},
      {"Form1/Button1.index", "0"},
      {"Form1/Button1.states", "enabled focusable focused sensitive showing visible"},
      {"Form1/Button1.screen", Extents(buttonLeft, buttonTop, kButton.Width, kButton.Height)},
      {"Form1/Button1.window", Extents(kButton.Left, kButton.Top, kButton.Width, kButton.Height)},
      {"Form1/Button1.actions", "click"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(r[key], value) << key;

  // Another window takes the keyboard: neither the form nor its button has it then.
  Display.Focus(Display.Root());
  ASSERT_NO_FATAL_FAILURE(Sync());
  r = Ask({"describe", "midline"});
  EXPECT_EQ(r["Form1.states"], "enabled resizable sensitive showing visible");
  EXPECT_EQ(r["Form1/Button1.states"], "enabled focusable sensitive showing visible");
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnTheAccessibilityBus, TheWindowComingUpIsAnnouncedWithItsFocusedButton) {
  ASSERT_TRUE(Bus.EnableAccessibility());
  TProcess listener(ClientArgv({"listen", "midline"}), Bus.Env());
  ASSERT_TRUE(xdriver::WaitUntil([&] { return listener.Stdout().find("READY") == 0; }))
      << listener.Stderr();
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, Bus.Env()));
  Display.Focus(Form);
  ASSERT_EQ(listener.Wait(milliseconds{30000}), 0) << listener.Stderr();
  const std::string heard = listener.Stdout();
  // What a screen reader turns into "Form1, frame" and "Button1, push button".
  EXPECT_NE(heard.find("event=window:activate Form1 frame"), std::string::npos) << heard;
  EXPECT_NE(heard.find("event=object:state-changed:focused Button1 push button 1"),
            std::string::npos)
      << heard;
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
  EXPECT_EQ(r[std::string(kTitle) + ".role"], "alert");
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

// A socket that takes connections into its queue and never answers, as a hung bus does.
class TSilentSocket {
 public:
  explicit TSilentSocket(const std::string& Path) {
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    Path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(FFd, 8) != 0)
      throw std::runtime_error("cannot listen on " + Path);
  }
  ~TSilentSocket() { close(FFd); }

 private:
  int FFd = -1;
};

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
