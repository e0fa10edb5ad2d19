// SPDX-License-Identifier: MIT
// The screen reader's side of the accessibility tests.
#include "tests/atspi/ScreenReader.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace atspitest {
namespace {

using std::chrono::milliseconds;

// Cuts each line at its first "=", so a value may hold more of them: "a=b=c" gives key "a" and
// value "b=c". Lines without "=" are dropped, and a repeated key keeps its last value.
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

// Must match the client's text to the character, since extents are compared as strings: {512, 88,
// 75, 25} gives "512 88 75 25".
std::string Extents(const TRect& R) {
  return std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Width) +
         " " + std::to_string(R.Height);
}

}  // namespace

// The expectation is not fatal, so after a failed run the caller still gets whatever was printed,
// perhaps an empty map. Press and Grab then return "" rather than "True" or "False".
TReport TScreenReader::Ask(std::vector<std::string> Args) const {
  std::unique_ptr<TProcess> client = FBus.Start(ClientArgv(std::move(Args)));
  const std::optional<int> code = client->Wait(milliseconds{30000});
  // An empty optional is unequal to 0, so a client with no exit code within 30 seconds fails here
  // just as one that ended with an error.
  EXPECT_EQ(code, 0) << client->Stderr();
  return Parse(client->Stdout());
}

std::unique_ptr<TProcess> TScreenReader::Listen(const std::string& Application,
                                                int Focusings) const {
  std::unique_ptr<TProcess> listener =
      FBus.Start(ClientArgv({"listen", Application, std::to_string(Focusings)}));
  // Waits for the client's READY line, or for its end, so that a client that dies at once does not
  // hold the test for the whole wait.
  const bool ready = xdriver::WaitUntil([&] {
    return listener->Stdout().find("READY\n") != std::string::npos || !listener->Running();
  });
  // An exited listener makes ready true as well, so the output is searched again to tell a
  // registration from an early death.
  EXPECT_TRUE(ready && listener->Stdout().find("READY\n") != std::string::npos)
      << listener->Stderr();
  return listener;
}

std::unique_ptr<TProcess> TScreenReader::ListenForKeys(const std::vector<std::string>& Take) const {
  // Each text to take is an argument of its own after "keys"; with Take empty the client gets
  // "keys" alone.
  std::vector<std::string> args = {"keys"};
  args.insert(args.end(), Take.begin(), Take.end());
  std::unique_ptr<TProcess> listener = FBus.Start(ClientArgv(args));
  const bool ready = xdriver::WaitUntil([&] {
    return listener->Stdout().find("READY\n") != std::string::npos || !listener->Running();
  });
  EXPECT_TRUE(ready && listener->Stdout().find("READY\n") != std::string::npos)
      << listener->Stderr();
  return listener;
}

// Asks the bus itself which process owns the registry's name. A caller that signals the result
// must rule out -1 first, since kill() takes -1 as every process it may signal.
int TScreenReader::RegistryPid() const {
  std::unique_ptr<TProcess> tool = FBus.Start(
      {"/usr/bin/dbus-send", "--bus=" + FBus.AccessibilityBusAddress(), "--print-reply=literal",
       "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
       "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.a11y.atspi.Registry"});
  tool->Wait();
  std::istringstream out(tool->Stdout());
  std::string type;
  int pid = -1;
  // The literal reply reads like "uint32 1234", and >> skips the blanks around both words. Empty
  // output leaves type empty, so the result is -1.
  out >> type >> pid;
  return type == "uint32" ? pid : -1;
}

// Tests pick strokes by index (3 is Return, 4 is KP_Enter), so new ones belong at the end. The
// lines hold symbol, key code, modifiers, text and whether it is text: Tab is 0xff09 = 65289 and
// 15 + 8 = 23.
const std::vector<TStroke>& Strokes() {
  // Codes are X key codes, Linux input codes plus 8 on both window systems here; symbols and
  // names are X11's and xkb's.
  static const std::vector<TStroke> strokes = {
      {"Tab", 0xff09, 15, false, "key=press 65289 23 0 Tab False",
       "key=release 65289 23 0 Tab False"},
      {"Shift+Tab", 0xff09, 15, true, "key=press 65056 23 1 ISO_Left_Tab False",
       "key=release 65056 23 1 ISO_Left_Tab False"},
      {"space", 0x20, 57, false, "key=press 32 65 0 space False",
       "key=release 32 65 0 space False"},
      {"Return", 0xff0d, 28, false, "key=press 65293 36 0 Return False",
       "key=release 65293 36 0 Return False"},
      {"KP_Enter", 0xff8d, 96, false, "key=press 65421 104 0 KP_Enter False",
       "key=release 65421 104 0 KP_Enter False"},
      {"a", 0x61, 30, false, "key=press 97 38 0 a True", "key=release 97 38 0 a True"},
      {"Shift+a", 0x61, 30, true, "key=press 65 38 1 A True", "key=release 65 38 1 A True"},
  };
  return strokes;
}

// The index into Us and Ru is NumLock, 0 off and 1 on: keypad 1 is heard as "KP_End" at [0] and
// "1" at [1]. Callers must test for null before they use a text.
const std::vector<TKeyText>& KeyTexts() {
  static const std::vector<TKeyText> keys = {
      {"keypad 1", 0xff9c /* KP_End */, 79, false, false, {"KP_End", "1"}, {"KP_End", "1"}},
      {"keypad 8", 0xff97 /* KP_Up */, 72, false, false, {"KP_Up", "8"}, {"KP_Up", "8"}},
      {"keypad Del",
       0xff9f /* KP_Delete */,
       83,
       false,
       false,
       {"KP_Delete", "."},
       {"KP_Delete", ","}},
      {"keypad minus", 0xffad, 74, false, false, {"-", "-"}, {"-", "-"}},
      {"keypad star", 0xffaa, 55, false, false, {"*", "*"}, {"*", "*"}},
      {"keypad slash", 0xffaf, 98, false, false, {"/", "/"}, {"/", "/"}},
      {"a", 0x61, 30, false, false, {"a", "a"}, {"ф", "ф"}},
      {"Shift+a", 0x61, 30, true, false, {"A", "A"}, {"Ф", "Ф"}},
      // With NumLock on, an X server reports AltGr+e to no client.
      {"AltGr+e", 0x65, 18, false, true, {"€", nullptr}, {nullptr, nullptr}},
  };
  return keys;
}

std::string HeardPress(TProcess& Listener, unsigned Code, const std::function<void()>& Press) {
  // Only output after this point counts, so an earlier press of the same key cannot be taken for
  // this one.
  const std::size_t mark = Listener.Stdout().size();
  Press();
  std::string press;
  // Each poll reads everything after the mark anew, so a line caught half written is read whole
  // the next time, and press is set again before its release is met.
  const auto heard = [&] {
    std::istringstream in(Listener.Stdout().substr(mark));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string kind, symbol;
      unsigned code = 0;
      fields >> kind >> symbol >> code;
      // Passes over the modifiers pressed around the key: for Shift+a with Code 38, Shift's own
      // lines carry 50. A line with no number in third place leaves code at 0 or fails to match.
      if (code != Code) continue;
      if (kind == "key=press") press = line.substr(kind.size() + 1);
      // A release counts only after a press, so one left over from an earlier stroke does not end
      // the wait.
      if (kind == "key=release" && !press.empty()) return true;
    }
    return false;
  };
  if (!xdriver::WaitUntil(heard)) return "";
  return press;
}

// Reads the line HeardPress returns: "65457 87 16400 1 True" gives symbol 65457, code 87,
// modifiers 16400, text "1" and IsText true. An empty line leaves the numbers 0, the text empty
// and IsText false.
TKeyHeard::TKeyHeard(const std::string& Line) {
  std::istringstream fields(Line);
  std::string isText;
  fields >> Symbol >> Code >> Modifiers >> Text >> isText;
  IsText = isText == "True";
}

void ExpectHeard(TProcess& Listener, const std::vector<TStroke>& Strokes) {
  std::vector<std::string> expected;
  for (const TStroke& s : Strokes) {
    // Modifiers are those in force before the event: Shift's press reports 0 and its release 1.
    if (s.Shift) expected.push_back("key=press 65505 50 0 Shift_L False");
    expected.push_back(s.Press);
    expected.push_back(s.Release);
    if (s.Shift) expected.push_back("key=release 65505 50 1 Shift_L False");
  }
  // Looks for the lines as a subsequence from the start of the output: other lines may stand
  // between them, and what was heard before the call counts too.
  const auto inOrder = [&](std::string* Missing) {
    const std::string& heard = Listener.Stdout();
    std::size_t at = 0;
    for (const std::string& line : expected) {
      // The newline makes the match run to the line's end, so a half-written line does not pass.
      at = heard.find(line + "\n", at);
      if (at == std::string::npos) {
        if (Missing) *Missing = line;
        return false;
      }
      at += line.size();
    }
    return true;
  };
  if (xdriver::WaitUntil([&] { return inOrder(nullptr); })) return;
  std::string missing;
  // Runs the search once more, now to name the first line it cannot find.
  inOrder(&missing);
  ADD_FAILURE() << "not heard in order: " << missing << "\n" << Listener.Stdout();
}

// Press may run many times, so it must be harmless to repeat; the Wayland tests tap Shift.
bool Heard(TProcess& Listener, const std::string& Line, const std::function<void()>& Press) {
  return xdriver::WaitUntil([&] {
    // Looks before pressing, so no further keys are sent once the line is there. The pause below
    // gives a report time to arrive before the next try.
    if (Listener.Stdout().find(Line) != std::string::npos) return true;
    Press();
    std::this_thread::sleep_for(milliseconds{100});
    return Listener.Stdout().find(Line) != std::string::npos;
  });
}

void ExpectTree(const TReport& R, const TPlaces& P, bool HasKeyboard) {
  // States are compared as one string, so the trailing blank belongs to the word: without the
  // keyboard the list starts at "enabled".
  const std::string active = HasKeyboard ? "active " : "";
  const std::string focused = HasKeyboard ? "focused " : "";
  const TRect form = P.FormOnScreen;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"application.role", kRoleApplication},
      {"application.toolkit", "midline"},
      {"application.version", MIDLINE_VERSION},
      {"application.children", "Form1"},
      {"application.locale", "en"},
      {"Form1.role", kRoleFrame},
      {"Form1.parent", "midline"},
      {"Form1.states", active + "enabled resizable sensitive showing visible"},
      {"Form1.screen", Extents(form)},
      {"Form1.window", Extents({0, 0, form.Width, form.Height})},
      {"Form1.children", "Button1"},
      {"Form1/Button1.role", kRolePushButton},
      {"Form1/Button1.parent", "Form1"},
      {"Form1/Button1.index", "0"},
      {"Form1/Button1.states", "enabled focusable " + focused + "sensitive showing visible"},
      {"Form1/Button1.screen", Extents(P.ButtonOnScreen)},
      {"Form1/Button1.window", Extents(P.ButtonInWindow)},
      {"Form1/Button1.actions", "click"},
  };
  // Every mismatch is reported, not just the first, and a missing key shows as "(not reported)".
  // Keys in R beyond these are ignored.
  for (const auto& [key, value] : expected) {
    const auto it = R.find(key);
    EXPECT_EQ(it == R.end() ? "(not reported)" : it->second, value) << key;
  }
  // Position and size are the parts of the extents, in either coordinates.
  const std::vector<std::pair<std::string, TRect>> objects = {{"Form1", form},
                                                              {"Form1/Button1", P.ButtonOnScreen}};
  for (const auto& [name, onScreen] : objects) {
    const std::string& object = name;  // a binding no lambda may capture
    const auto reported = [&](const std::string& Key) {
      const auto it = R.find(object + "." + Key);
      return it == R.end() ? "(not reported)" : it->second;
    };
    const TRect inWindow =
        object == "Form1" ? TRect{0, 0, form.Width, form.Height} : P.ButtonInWindow;
    EXPECT_EQ(reported("screen.position"),
              std::to_string(onScreen.Left) + " " + std::to_string(onScreen.Top))
        << object;
    EXPECT_EQ(reported("window.position"),
              std::to_string(inWindow.Left) + " " + std::to_string(inWindow.Top))
        << object;
    EXPECT_EQ(reported("size"),
              std::to_string(onScreen.Width) + " " + std::to_string(onScreen.Height))
        << object;
  }
  // A window's layer, then a widget's; one above the other; opaque.
  EXPECT_EQ(R.count("Form1.layer") ? R.at("Form1.layer") : "", "7 0 1.0");
  // R is const and at() throws for an absent key, so count() is asked first; "" then fails the
  // comparison instead.
  EXPECT_EQ(R.count("Form1/Button1.layer") ? R.at("Form1/Button1.layer") : "", "3 0 1.0");
}

namespace {
// The last number is the state's new value: 1 for focus gained, while ExpectAnnounced looks for 0
// when it is lost.
const std::string kFocused = "event=object:state-changed:focused Button1 " + kRolePushButton + " 1";
}  // namespace

// The wait also ends when the listener has exited, as it does by itself after its number of
// focusings; nothing more can be heard then.
bool HeardFocused(TProcess& Listener, int Times) {
  return xdriver::WaitUntil([&] {
    const std::string& heard = Listener.Stdout();
    int count = 0;
    for (auto at = heard.find(kFocused); at != std::string::npos; at = heard.find(kFocused, at + 1))
      ++count;
    return count >= Times || !Listener.Running();
  });
}

// Needs a listener that ends by itself: Listen with Focusings 1, or 2 for AwayAndBack, where
// Button1 is focused twice. Once it has ended its output is complete, so one pass over it is
// enough.
void ExpectAnnounced(TProcess& Listener, bool AwayAndBack) {
  ASSERT_EQ(Listener.Wait(milliseconds{30000}), 0) << Listener.Stderr();
  const std::string heard = Listener.Stdout();
  // Window events carry the window's name.
  const std::string activated = "event=window:activate Form1 " + kRoleFrame + " 0 data=Form1";
  std::vector<std::string> expected = {activated, kFocused};
  if (AwayAndBack)
    expected.insert(expected.end(),
                    {"event=window:deactivate Form1 " + kRoleFrame + " 0 data=Form1",
                     "event=object:state-changed:focused Button1 " + kRolePushButton + " 0",
                     activated, kFocused});
  std::size_t at = 0;
  for (const std::string& event : expected) {
    at = heard.find(event, at);
    if (at == std::string::npos) {
      ADD_FAILURE() << "not heard in order: " << event << "\n" << heard;
      return;
    }
    // Moving past each match makes the second activation count only after the deactivation, though
    // its text equals the first one's.
    at += event.size();
  }
}

TSilentSocket::TSilentSocket(const std::string& Path) {
  FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed struct supplies the terminator.
  Path.copy(address.sun_path, sizeof address.sun_path - 1);
  // The order matters: bind creates the socket file that chmod then opens to other users, who need
  // write permission to connect. Nothing calls accept, so connections stay in the queue.
  if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(FFd, 8) != 0 || chmod(Path.c_str(), 0777) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (FFd >= 0) close(FFd);
    throw std::runtime_error("cannot listen on " + Path);
  }
}

// The socket file stays behind, and bind refuses a path that exists, so each socket needs a path
// of its own.
TSilentSocket::~TSilentSocket() {
  close(FFd);
}

}  // namespace atspitest
