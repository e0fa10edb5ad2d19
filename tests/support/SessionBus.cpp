// SPDX-License-Identifier: MIT
// A private session bus and the accessibility bus launcher behind it.
#include "tests/support/SessionBus.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace xdriver {

// Starts a D-Bus session daemon in a folder for its per-user files, reads the bus address from the
// daemon's output and hands both to the programs it starts. The constructor returns only once it
// has an address, so the other methods can rely on one. Questions to the buses go through
// dbus-send, run as a program of the session and judged by its exit code or its printed reply.
TPrivateDir::TPrivateDir() {
  std::string path = (std::filesystem::temp_directory_path() / "midline-bus-XXXXXX").string();
  if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a private folder");
  FPath = path;
}

TPrivateDir::~TPrivateDir() {
  // The overload taking an error code does not throw when a removal fails, which matters in a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

TSessionBus::TSessionBus(const std::string& Display, TStarter Start, std::string Dir)
    : FStart(std::move(Start)), FDir(std::move(Dir)) {
  if (!FStart)
    FStart = [](std::vector<std::string> Argv, const TProcess::TEnvironment& Env) {
      return std::make_unique<TProcess>(std::move(Argv), Env);
    };
  // FOwnDir is filled only when the caller gave no folder, so a caller's folder is never removed
  // here.
  if (FDir.empty()) FDir = FOwnDir.emplace().Path();
  // --nofork keeps the daemon in the process started here, so FDaemon stands for the bus itself,
  // and --print-address=1 sends the address to stdout.
  FDaemon = FStart({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
                   {{"DISPLAY", Display.empty() ? std::nullopt : std::optional(Display)},
                    {"XDG_RUNTIME_DIR", FDir},
                    {"HOME", FDir},
                    // Settings stay in the launcher's memory, never in a user's files.
                    {"GSETTINGS_BACKEND", "memory"}});
  WaitUntil([&] { return FDaemon->Stdout().find('\n') != std::string::npos; });
  FAddress = FDaemon->Stdout().substr(0, FDaemon->Stdout().find('\n'));
  if (FAddress.empty()) throw std::runtime_error("no session bus: " + FDaemon->Stderr());
}

// Members end in reverse order of declaration, so FDaemon goes before FOwnDir removes the folder
// the daemon was given.
TSessionBus::~TSessionBus() = default;

TProcess::TEnvironment TSessionBus::Env() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", FAddress},
          {"XDG_RUNTIME_DIR", FDir},
          {"HOME", FDir},
          {"GSETTINGS_BACKEND", "memory"}};
}

std::unique_ptr<TProcess> TSessionBus::Start(std::vector<std::string> Argv,
                                             const TProcess::TEnvironment& Env) const {
  TProcess::TEnvironment env = this->Env();
  env.insert(env.end(), Env.begin(), Env.end());
  return FStart(std::move(Argv), env);
}

int TSessionBus::Run(std::vector<std::string> Argv) const {
  // A run without an exit code gives -1, which callers comparing with 0 take as failure.
  return Start(std::move(Argv))->Wait().value_or(-1);
}

bool TSessionBus::EnableAccessibility() const {
  return Run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
              "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
              "string:IsEnabled", "variant:boolean:true"}) == 0;
}

std::string TSessionBus::AccessibilityBusAddress() const {
  auto tool = Start({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
  tool->Wait();
  const std::string& out = tool->Stdout();
  const auto open = out.find("string \"");
  if (open == std::string::npos) return "";
  // Skips the 8 characters of the opening mark, so a reply holding string "unix:path=/x" gives
  // unix:path=/x.
  const auto start = open + 8;
  return out.substr(start, out.find('"', start) - start);
}

bool TSessionBus::Answers(const std::string& Address) const {
  // --bus, not --address: a bus takes calls only from a client that said hello.
  return Run({"/usr/bin/dbus-send", "--bus=" + Address, "--print-reply",
              "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
              "org.freedesktop.DBus.GetId"}) == 0;
}

void TSessionBus::Kill() {
  FDaemon->Kill();
}

}  // namespace xdriver
