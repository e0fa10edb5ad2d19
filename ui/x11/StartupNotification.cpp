// SPDX-License-Identifier: MIT
// The launcher's start-up notification on X11: the ID it started the program with goes on the
// form's window as _NET_STARTUP_ID before the window maps (the window manager then treats it as
// launched by the user's act), and once the window is mapped the "remove" message tells the
// launcher that start-up is complete, which ends its busy cursor. The message goes to the root in
// pieces of 20 bytes, as the startup-notification protocol has it.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "ui/linux/LaunchTokens.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

enum { kStartupId, kInfoBegin, kInfo };

std::array<Atom, 3> StartupAtoms() {
  std::array<char*, 3> names{const_cast<char*>("_NET_STARTUP_ID"),
                             const_cast<char*>("_NET_STARTUP_INFO_BEGIN"),
                             const_cast<char*>("_NET_STARTUP_INFO")};
  std::array<Atom, 3> atoms{};
  XInternAtoms(Connection().Dpy, names.data(), static_cast<int>(names.size()), False, atoms.data());
  return atoms;
}

// A value of the protocol's messages: quoted, a quote or a backslash in it escaped.
std::string Quoted(const std::string& Value) {
  std::string quoted = "\"";
  for (const char c : Value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

void SetStartupId(::Window Id) {
  const std::string& id = linuxui::Tokens().StartupId;
  if (id.empty()) return;
  TConnection& x = Connection();
  XChangeProperty(x.Dpy, Id, StartupAtoms()[kStartupId], x.Atoms.UTF8_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
}

void CompleteStartup(::Window Id) {
  const std::string id = std::exchange(linuxui::Tokens().StartupId, {});
  if (id.empty()) return;
  TConnection& x = Connection();
  const std::array<Atom, 3> atoms = StartupAtoms();
  std::string message = "remove: ID=" + Quoted(id);
  message.push_back('\0');  // the end of the message, in its last piece
  XEvent event{};
  XClientMessageEvent& m = event.xclient;
  m.type = ClientMessage;
  m.display = x.Dpy;
  m.window = Id;  // a window of the sender's own tells its pieces from another sender's
  m.format = 8;
  for (std::size_t at = 0; at < message.size(); at += sizeof m.data.b) {
    m.message_type = atoms[at == 0 ? kInfoBegin : kInfo];
    std::memset(m.data.b, 0, sizeof m.data.b);
    const std::size_t n = std::min(sizeof m.data.b, message.size() - at);
    std::memcpy(m.data.b, message.data() + at, n);
    XSendEvent(x.Dpy, x.Root, False, PropertyChangeMask, &event);
  }
  XFlush(x.Dpy);
}

}  // namespace x11
