// SPDX-License-Identifier: MIT
// GNOME's shell, nested on a private Xvfb as mutter is (see Mutter.h), with an extension of the
// test's that launches programs from desktop files as the shell's overview does and says how
// each start-up sequence ends. It runs as the test user in a private runtime directory with a
// private session bus (and a private system bus, so that it finds no login manager).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/xdrive/XDriver.h"

namespace wldriver {

class TGnomeShell {
 public:
  // Why the shell cannot run here (not installed), or nullopt.
  static std::optional<std::string> Missing();

  // Applications: desktop file ids ("midline-test.desktop") and the programs they start, each
  // with start-up notification, as an installed program's desktop file has it.
  explicit TGnomeShell(const std::vector<std::pair<std::string, std::string>>& Applications);
  ~TGnomeShell();
  TGnomeShell(const TGnomeShell&) = delete;
  TGnomeShell& operator=(const TGnomeShell&) = delete;

  // Launches the application as the shell's overview does.
  void Launch(const std::string& DesktopId);
  // The extension's lines so far ("sequence ID", "complete ID", "timeout ID", "window TITLE",
  // "launched ID", "desktop"), without its prefix.
  std::vector<std::string> Said();
  // What the shell and the programs it started wrote on standard error.
  const std::string& Stderr() { return FShell->Stderr(); }

  // Starts Argv as the test user, a client of this shell (and of no session bus), as mutter's
  // driver does.
  std::unique_ptr<xdriver::TProcess> Run(std::vector<std::string> Argv,
                                         const xdriver::TProcess::TEnvironment& Env = {}) const;
  // The screen in device pixels, the pointer drawn in it.
  xdriver::TImage Screen();
  // The user, at device pixels of the screen.
  void MoveTo(int X, int Y);
  void Click(int X, int Y);
  // The test user's runtime directory the shell and its clients share.
  const std::string& RuntimeDir() const { return FRuntimeDir; }

 private:
  void Stop() noexcept;

  std::unique_ptr<xdriver::TServer> FX;
  std::unique_ptr<xdriver::TDisplay> FDisplay;
  xdriver::TWindow FWindow = 0;  // the X screen's root
  std::string FRuntimeDir, FBus, FSystemBus;
  std::unique_ptr<xdriver::TProcess> FDbus, FSystemDbus, FShell;
};

}  // namespace wldriver
