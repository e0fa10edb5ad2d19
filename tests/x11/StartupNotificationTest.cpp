// SPDX-License-Identifier: MIT
// The launcher's start-up notification: a client listening on the root, as a launcher does, sees
// the "remove" message with the ID the program was started with once its window is up, and the
// window carries the ID; started without one, the program says nothing.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/x11/X11Test.h"

// After gtest: Xlib's macros (None, Bool...) would clash with its names.
#include <X11/Xlib.h>

namespace x11test {
namespace {

// A launcher's ear on the root: the startup-notification messages, put together from their
// 20-byte pieces by the window that sent them.
class TListener {
 public:
  explicit TListener(const std::string& Display) : FDpy(XOpenDisplay(Display.c_str())) {
    if (!FDpy) throw std::runtime_error("cannot connect to " + Display);
    FBegin = XInternAtom(FDpy, "_NET_STARTUP_INFO_BEGIN", False);
    FInfo = XInternAtom(FDpy, "_NET_STARTUP_INFO", False);
    XSelectInput(FDpy, DefaultRootWindow(FDpy), PropertyChangeMask);
    XSync(FDpy, False);
  }
  ~TListener() { XCloseDisplay(FDpy); }
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  // Every whole message so far, with the window it came from.
  std::vector<std::pair<std::string, unsigned long>> Messages() {
    XSync(FDpy, False);
    while (XPending(FDpy) > 0) {
      XEvent e;
      XNextEvent(FDpy, &e);
      if (e.type != ClientMessage || e.xclient.format != 8) continue;
      const Atom type = e.xclient.message_type;
      if (type != FBegin && type != FInfo) continue;
      std::string& partial = FPartial[e.xclient.window];
      if (type == FBegin) partial.clear();
      for (const char c : e.xclient.data.b) {
        if (c == '\0') {
          FWhole.emplace_back(partial, e.xclient.window);
          partial.clear();
          break;
        }
        partial += c;
      }
    }
    return FWhole;
  }

 private:
  Display* FDpy;
  Atom FBegin = None, FInfo = None;
  std::map<unsigned long, std::string> FPartial;
  std::vector<std::pair<std::string, unsigned long>> FWhole;
};

// The ID in a "remove" message, its quotes and escapes taken off; nullopt if it is no such
// message.
std::optional<std::string> RemovedId(const std::string& Message) {
  const std::string head = "remove: ID=";
  if (!Message.starts_with(head)) return std::nullopt;
  std::string value = Message.substr(head.size());
  if (value.empty() || value[0] != '"') return value;
  std::string id;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      id += value[++i];
    } else if (value[i] == '"') {
      return i + 1 == value.size() ? std::optional(id) : std::nullopt;
    } else {
      id += value[i];
    }
  }
  return std::nullopt;
}

TEST_F(OnXvfb, TheWindowCarriesTheLaunchersIdAndTellsItThatStartUpIsComplete) {
  // A launcher's usual ID, and one that needs the message's quoting; each longer than a piece.
  for (const std::string id : {"midline-launcher-2812-host-midline-0_TIME1234567",
                               R"(a "quoted" \ ID with spaces_TIME7)"}) {
    SCOPED_TRACE(id);
    TListener listener(Server.Name());
    ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"DESKTOP_STARTUP_ID", id}}));
    EXPECT_EQ(Display.Bytes(Form, "_NET_STARTUP_ID"), id);
    EXPECT_EQ(Display.TypeOf(Form, "_NET_STARTUP_ID"), "UTF8_STRING");
    std::vector<std::pair<std::string, unsigned long>> messages;
    EXPECT_TRUE(xdriver::WaitUntil([&] { return !(messages = listener.Messages()).empty(); }))
        << "no message on the root";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(RemovedId(messages[0].first), id) << messages[0].first;
    EXPECT_EQ(messages[0].second, Form) << "sent from a window not the form's";
    EXPECT_EQ(CloseAndWait(), 0);
    EXPECT_EQ(Program->Stderr(), "");
  }
}

TEST_F(OnXvfb, WithoutALaunchersIdNothingIsSaid) {
  TListener listener(Server.Name());
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"DESKTOP_STARTUP_ID", std::nullopt}}));
  Sync();  // the program has handled its window's mapping
  EXPECT_EQ(Display.TypeOf(Form, "_NET_STARTUP_ID"), "");
  EXPECT_TRUE(listener.Messages().empty());
  EXPECT_EQ(CloseAndWait(), 0);
}

}  // namespace
}  // namespace x11test
