// SPDX-License-Identifier: MIT
// GNOME's compositor, mutter, nested on a private Xvfb: it offers no xdg-decoration, so the
// program draws its own frame there. It runs as the test user in a private runtime directory
// with a private session bus; its picture is the X screen, read back through Xlib, and the
// pointer and keys reach it through XTest on that screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/xdrive/XDriver.h"

namespace wldriver {

using xdriver::TImage;
using xdriver::TProcess;
using xdriver::TRect;

class TMutter {
 public:
  // Why mutter cannot run here (not installed), or nullopt.
  static std::optional<std::string> Missing();

  // One monitor of Width x Height device pixels at the integer Scale; Extra changes mutter's
  // environment further (WAYLAND_DEBUG=server makes it log every request).
  TMutter(int Width, int Height, int Scale = 1, const TProcess::TEnvironment& Extra = {});
  ~TMutter();
  TMutter(const TMutter&) = delete;
  TMutter& operator=(const TMutter&) = delete;

  // Starts Argv as the test user, a client of this mutter (and of no session bus).
  std::unique_ptr<TProcess> Run(std::vector<std::string> Argv,
                                const TProcess::TEnvironment& Env = {}) const;

  // The screen in device pixels.
  TImage Screen();
  // The user, at device pixels of the screen.
  void MoveTo(int X, int Y);
  void Press();
  void Release();
  void Click(int X, int Y);
  void RightClick(int X, int Y);
  void Key(unsigned long KeySym);
  TProcess& Process() { return *FMutter; }
  // The test user's runtime directory the compositor and its clients share.
  const std::string& RuntimeDir() const { return FRuntimeDir; }

 private:
  void Stop() noexcept;

  std::unique_ptr<xdriver::TServer> FX;
  std::unique_ptr<xdriver::TDisplay> FDisplay;
  xdriver::TWindow FWindow = 0;  // the X screen's root
  std::string FRuntimeDir, FBus;
  std::unique_ptr<TProcess> FDbus, FMutter;
};

}  // namespace wldriver
