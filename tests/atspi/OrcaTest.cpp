// SPDX-License-Identifier: MIT
// The program as a blind user meets it with the screen reader Debian ships: Orca on Xvfb under
// openbox, what it says read from its debug log (it logs each utterance whether or not a
// synthesizer speaks it). Orca hears keys only as the applications tell the registry of them, so
// its key echo and its own commands work in a window only if the program does. What it says of
// midline's window is what it says of a GTK 3 window with the same layout.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/atspi/ScreenReader.h"
#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

using xdriver::TPrivateDir;
using xdriver::TProcess;
using xdriver::TSessionBus;

class WithOrca : public OnXvfb {
 public:
  void SetUp() override {
    Server.StartWindowManager();
    ASSERT_TRUE(Bus.EnableAccessibility());
    // No synthesizer: Orca logs what it says all the same. The speech server it would start
    // refuses at once, rather than failing to start one after half a minute.
    ASSERT_EQ(mkdir((Dir.Path() + "/speech-dispatcher").c_str(), 0700), 0);
    std::ofstream(Dir.Path() + "/speech-dispatcher/speechd.conf") << "DisableAutoSpawn\n";
    Orca = Bus.Start({"/usr/bin/python3", MIDLINE_ORCA, "--user-prefs", Dir.Path() + "/prefs",
                      "--debug-file", Log()},
                     {{"DISPLAY", Server.Name()}, {"XDG_CONFIG_HOME", Dir.Path()}});
    ASSERT_TRUE(Said("Screen reader on.", 0)) << Orca->Stdout() << Orca->Stderr();
  }
  void TearDown() override {
    if (Orca && Orca->Running()) {
      kill(Orca->Pid(), SIGTERM);
      Orca->Wait();
    }
  }

  std::string Log() const { return Dir.Path() + "/orca.log"; }

  // Everything Orca said so far, an utterance a line, as its log has them.
  std::vector<std::string> Spoken() const {
    std::ifstream log(Log());
    std::vector<std::string> said;
    const std::string mark = "SPEECH OUTPUT: '";
    for (std::string line; std::getline(log, line);) {
      // "SPEECH OUTPUT: 'TEXT'" and the voice, "{...}".
      const auto at = line.find(mark);
      const auto voice = line.rfind("{'");
      const auto end = line.rfind('\'', voice == std::string::npos ? voice : voice - 1);
      if (at == std::string::npos || end <= at + mark.size()) continue;
      std::string text = line.substr(at + mark.size(), end - at - mark.size());
      while (!text.empty() && text.back() == ' ') text.pop_back();
      said.push_back(text);
    }
    return said;
  }
  // Whether Orca says Text, as its utterance From or a later one, waiting for it.
  // One of Texts said since From; later releases of Orca leave off a sentence's closing full
  // stop.
  bool SaidOneOf(const std::vector<std::string>& Texts, std::size_t From,
                 std::chrono::milliseconds Patience = xdriver::kTimeout) const {
    return xdriver::WaitUntil(
        [&] {
          const std::vector<std::string> said = Spoken();
          for (std::size_t i = From; i < said.size(); ++i)
            for (const std::string& text : Texts)
              if (said[i] == text || said[i] + "." == text) return true;
          return false;
        },
        Patience);
  }
  bool Said(const std::string& Text, std::size_t From) const { return SaidOneOf({Text}, From); }
  // A push button as Orca names its role: "push button" in Orca 43 (Debian 12), "button" in
  // later releases; the comparison with the toolkit's window below is exact either way.
  bool SaidButton(const std::string& Name, std::size_t From,
                  std::chrono::milliseconds Patience = xdriver::kTimeout) const {
    return SaidOneOf({Name + " push button.", Name + " button."}, From, Patience);
  }
  // How long a new window's greeting may take: Orca asks the program for the window and its
  // focus, and a program built with the sanitizers on a machine loaded several times over
  // answers many times slower than alone (the usual wait ran out with only "Form1 frame" said).
  static constexpr std::chrono::milliseconds kGreeting{40000};
  std::vector<std::string> SpokenSince(std::size_t From) const {
    std::vector<std::string> said = Spoken();
    said.erase(said.begin(),
               said.begin() + static_cast<std::ptrdiff_t>(std::min(From, said.size())));
    return said;
  }

  // Starts Path as a program of the session and waits for its window Form1, which openbox
  // gives the keyboard.
  std::unique_ptr<TProcess> StartProgram(const std::string& Path) {
    auto program = std::make_unique<TProcess>(std::vector<std::string>{Path}, [&] {
      TProcess::TEnvironment env = Bus.Env();
      env.push_back({"DISPLAY", Server.Name()});
      return env;
    }());
    Form = Display.WaitForWindow("Form1");
    EXPECT_NE(Form, 0u) << program->Stderr();
    return program;
  }

  // The scenario: the window comes up; KP_Enter, Orca's "where am I"; Space. What Orca says,
  // the window's coming up on.
  std::vector<std::string> Scenario(const std::string& Path, std::unique_ptr<TProcess>& Program) {
    const std::size_t from = Spoken().size();
    Program = StartProgram(Path);
    EXPECT_TRUE(SaidButton("Button1", from, kGreeting)) << Join(SpokenSince(from));
    const std::size_t beforeEnter = Spoken().size();
    Display.Key(XK_KP_Enter);
    EXPECT_TRUE(SaidButton("Button1", beforeEnter)) << Join(SpokenSince(from));
    const std::size_t beforeSpace = Spoken().size();
    Display.Key(XK_space);
    EXPECT_TRUE(Said("space", beforeSpace)) << Join(SpokenSince(from));
    return SpokenSince(from);
  }

  static std::string Join(const std::vector<std::string>& Lines) {
    std::string all;
    for (const std::string& l : Lines) all += "'" + l + "' ";
    return all;
  }

  TPrivateDir Dir;
  TSessionBus Bus{Server.Name()};
  std::unique_ptr<TProcess> Orca;
};

TEST_F(WithOrca, SaysWhatItSaysOfAToolkitsWindowAndTakesItsOwnKeys) {
  std::unique_ptr<TProcess> gtk;
  std::vector<std::string> fromGtk = Scenario(MIDLINE_GTK_WINDOW, gtk);
  Display.Close(Form);
  ASSERT_TRUE(gtk->Wait().has_value());

  std::vector<std::string> fromMidline = Scenario(MIDLINE_PROGRAM, Program);
  // The window as GTK's: "Form1 frame.", "Button1 push button."; where am I: "Button1 push
  // button."; Space echoed.
  const auto trimmed = [](std::vector<std::string> Said) {
    // What follows the echo (the line is drawn in silence) is not compared.
    const auto echo = std::find(Said.begin(), Said.end(), "space");
    if (echo != Said.end()) Said.erase(echo + 1, Said.end());
    // On a loaded machine Orca, just started, may greet the first window with its focus alone:
    // the frame is compared apart, and midline's is never left out where GTK's was said.
    std::erase_if(Said, [](const std::string& S) { return S.starts_with("Form1 frame"); });
    return Said;
  };
  const auto framed = [](const std::vector<std::string>& Said) {
    return std::any_of(Said.begin(), Said.end(),
                       [](const std::string& S) { return S.starts_with("Form1 frame"); });
  };
  EXPECT_EQ(Join(trimmed(fromMidline)), Join(trimmed(fromGtk)));
  EXPECT_TRUE(!framed(fromGtk) || framed(fromMidline)) << Join(fromMidline);
  // KP_Enter was Orca's alone: only Space drew, exactly the line.
  EXPECT_TRUE(xdriver::WaitUntil([&] { return Differences(Picture(), Line()) == ""; }));
  EXPECT_EQ(CloseAndWait(), 0);

  // The error box: read with its message, as an alert; KP_Enter draws nothing and leaves no box.
  constexpr const char* kTitle = "Failingform";
  const std::size_t from = Spoken().size();
  Program = StartProgram(MIDLINE_FAILING_FORM);
  ASSERT_TRUE(SaidButton("Button1", from, kGreeting)) << Join(SpokenSince(from));
  Display.Key(XK_KP_Enter);
  // Keys reach the form in the order they came: once Space, pressed after it, shows the button
  // pushed, KP_Enter went to the form before it or never.
  Display.KeyDown(XK_space);
  EXPECT_TRUE(xdriver::WaitUntil([&] {
    return Display.Grab(Display.FindChild(Form, "Button1")).At(0, 0) != xdriver::Rgb(255, 255, 255);
  })) << "Space never reached the form";
  EXPECT_EQ(Display.FindWindow(kTitle), 0u) << "KP_Enter pressed the button";
  Display.KeyUp(XK_space);
  EXPECT_NE(Display.WaitForWindow(kTitle), 0u) << "no message box";
  EXPECT_TRUE(Said("alert Failingform.", from)) << Join(SpokenSince(from));
  EXPECT_TRUE(Said("The first press fails on purpose, half-way through the line.", from))
      << Join(SpokenSince(from));
  EXPECT_TRUE(SaidButton("OK", from)) << Join(SpokenSince(from));
  Program->Kill();
}

}  // namespace
}  // namespace x11test
