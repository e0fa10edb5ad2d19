// SPDX-License-Identifier: MIT
// A session bus of a test's or a benchmark's own, as a desktop has one: the desktop's service
// files start the accessibility bus launcher on the first question to it. Everything the buses
// keep per user lives in a private folder, removed at the end; ending the session ends the
// launcher and its bus.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/xdrive/XDriver.h"

namespace xdriver {

// A private folder, removed with everything in it at the end.
class TPrivateDir {
 public:
  TPrivateDir();
  ~TPrivateDir();
  TPrivateDir(const TPrivateDir&) = delete;
  TPrivateDir& operator=(const TPrivateDir&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

class TSessionBus {
 public:
  // How the session's processes start: Argv with the test's environment changed by Env.
  using TStarter = std::function<std::unique_ptr<TProcess>(std::vector<std::string> Argv,
                                                           const TProcess::TEnvironment& Env)>;

  // Display, if any, is where the launcher publishes the accessibility bus too, as it does on an
  // X desktop.
  // Start runs the session's processes (by default as the test's own user); Dir is the session's
  // folder for what the buses keep per user, a private one of its own when empty (it must belong
  // to the user Start runs as).
  explicit TSessionBus(const std::string& Display, TStarter Start = {}, std::string Dir = "");
  ~TSessionBus();

  // What a program of the session inherits.
  TProcess::TEnvironment Env() const;
  const std::string& Address() const { return FAddress; }

  // Starts a program of the session, Env added to what it inherits.
  std::unique_ptr<TProcess> Start(std::vector<std::string> Argv,
                                  const TProcess::TEnvironment& Env = {}) const;
  // Runs a tool of the session to its end; its exit code.
  int Run(std::vector<std::string> Argv) const;
  // Turns accessibility on, as a desktop's setting or a screen reader starting does; false if
  // the launcher did not take it.
  bool EnableAccessibility() const;
  // Where the launcher keeps the accessibility bus; empty if it does not say.
  std::string AccessibilityBusAddress() const;
  // Whether a bus answers at Address.
  bool Answers(const std::string& Address) const;

  // Ends the session at once.
  void Kill();

 private:
  TStarter FStart;
  std::optional<TPrivateDir> FOwnDir;
  std::string FDir;
  std::unique_ptr<TProcess> FDaemon;
  std::string FAddress;
};

}  // namespace xdriver
