// SPDX-License-Identifier: MIT
// KWin on its virtual backend (no screen) at a scale of its own, fractional if asked: the one
// compositor Debian ships that offers fractional-scale-v1. It runs as the test user in a private
// runtime directory with a private session bus; its screen is read back in device pixels through
// its ScreenShot2 D-Bus interface, and the pointer is moved and pressed through its fake input
// protocol (by midline_kwin_pointer), as is the touch screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/wayland/driver/WaylandDriver.h"

namespace wldriver {

class TKwin {
 public:
  // Why KWin cannot run here (not installed), or nullopt.
  static std::optional<std::string> Missing();

  // An output of Width x Height logical pixels at Scale. Without Frames, KWin is set to draw no
  // window's frame (no decoration plugin), and answers every client that it draws its own.
  TKwin(int Width, int Height, double Scale, bool Frames = true);
  ~TKwin();
  TKwin(const TKwin&) = delete;
  TKwin& operator=(const TKwin&) = delete;

  // Starts Argv as the test user, a client of this KWin (and of no session bus).
  std::unique_ptr<TProcess> Run(std::vector<std::string> Argv,
                                const TProcess::TEnvironment& Env = {}) const;

  // The active window's client area, at the screen's resolution; nullopt while there is none.
  std::optional<TImage> ActiveWindow() const;
  // The screen's pixels in Rect (logical coordinates) at the screen's resolution.
  TImage Screen(const TRect& Rect) const;

  // How many interactive moves and resizes KWin has taken over so far (a window's xdg_toplevel
  // move or resize request it acted on).
  int InteractiveMovesAndResizes();

  // Runs the pointer's and the touch screen's actions, one after another: "move", X, Y (logical
  // coordinates of the screen), "press", "release" (the left button); "down", ID, X, Y,
  // "motion", ID, X, Y, "up", ID (touch point ID), "cancel" (every touch point).
  void Pointer(const std::vector<std::string>& Actions);

 private:
  std::optional<std::string> Capture(const std::vector<std::string>& Args) const;
  void Stop() noexcept;

  std::string FRuntimeDir, FBus;
  std::unique_ptr<TProcess> FDbus, FKwin, FPointer;
  int FActions = -1;       // the pipe to the pointer
  std::size_t FActed = 0;  // actions it has been given
};

}  // namespace wldriver
