// SPDX-License-Identifier: MIT
// A driver for end-to-end runs under a real Wayland compositor without a screen: starts headless
// sway (or weston) as the unprivileged test user in a private runtime directory, runs programs as
// that user, reads the screen back with grim, asks sway for window geometry and closing, and acts
// as the user would through the compositor's virtual pointer and keyboard. Every wait polls with a
// timeout; nothing sleeps for a fixed time.
#pragma once

#include <sys/types.h>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/xdrive/XDriver.h"

namespace wldriver {

using xdriver::kTimeout;
using xdriver::milliseconds;
using xdriver::TImage;
using xdriver::TProcess;
using xdriver::TRect;
using xdriver::WaitUntil;

// The user the compositors and the programs under test run as when the tests run as root.
inline constexpr const char* kTestUser = "midline-test";

struct TUser {
  uid_t Uid;
  gid_t Gid;
};
// The test user when running as root; nullopt when the test's own user runs everything.
std::optional<TUser> TestUser();
// Argv run as the test user (through setpriv) when running as root; the files it names that the
// test user cannot reach are handed over as copies it can.
std::vector<std::string> AsTestUser(std::vector<std::string> Argv);
// Env for a program run as the test user: the sanitizers' suppressions file it names (or the
// test's own environment does) as the test user can read it.
void ForTestUser(TProcess::TEnvironment& Env);
// Argv run as the test user with Base's environment, where Changes replace names Base sets.
std::unique_ptr<TProcess> RunAsTestUser(std::vector<std::string> Argv, TProcess::TEnvironment Base,
                                        const TProcess::TEnvironment& Changes);
// A new private runtime directory owned by the test user.
std::string MakeRuntimeDir();
// The first entry of Dir whose name starts with Prefix and does not end with NotSuffix.
std::string FindEntry(const std::string& Dir, const std::string& Prefix,
                      const std::string& NotSuffix = ".lock");
// The interfaces of the globals the compositor at SocketPath offers (connected as a client of
// its own for one round trip).
std::set<std::string> Globals(const std::string& SocketPath);
// A binary PPM (P6, maxval 255), as grim writes it.
TImage ReadPpm(const std::string& Data);

// A compositor in its own runtime directory, ended (and the directory removed) with the object.
class TCompositor {
 public:
  enum TKind {
    Sway,    // headless, pixman; server-side decorations, floating windows without borders
    Weston,  // nested in a headless sway as its client; no server-side decorations
  };
  // Extra, if given, changes sway's own environment further (WAYLAND_DEBUG=server makes it log
  // every message it receives and sends, with its time, on its standard error).
  explicit TCompositor(TKind Kind = Sway, const TProcess::TEnvironment& Extra = {});
  ~TCompositor();
  TCompositor(const TCompositor&) = delete;
  TCompositor& operator=(const TCompositor&) = delete;

  // The runtime directory and the socket's name in it (WAYLAND_DISPLAY).
  const std::string& RuntimeDir() const { return FRuntimeDir; }
  const std::string& Socket() const { return FSocket; }
  std::string SocketPath() const { return FRuntimeDir + "/" + FSocket; }
  // What a client of this compositor needs in its environment; DISPLAY is removed.
  TProcess::TEnvironment ClientEnvironment() const;
  // Starts Argv as the test user (as the test's own user when it is not root) with the client
  // environment changed further by Env.
  std::unique_ptr<TProcess> Run(std::vector<std::string> Argv,
                                const TProcess::TEnvironment& Env = {}) const;

  // sway only: runs one sway command through its IPC; throws with sway's answer if it fails.
  void Command(const std::string& Command) const;
  // The layout tree (swaymsg -t get_tree).
  nlohmann::json Tree() const;
  // The outputs' logical size and scale.
  struct TOutput {
    TRect Rect;
    double Scale = 1;
  };
  TOutput Output() const;

  // The screen's pixels in Rect (logical coordinates) at the output's scale, through grim.
  TImage Screenshot(const TRect& Rect) const;

  // Ends the compositor at once, as a crash would; its clients lose their connection.
  void Kill();
  bool Running() { return FProcess && FProcess->Running(); }
  TProcess& Process() { return *FProcess; }
  // The sway that shows this compositor: itself, or weston's host.
  const TCompositor& Host() const { return FParent ? *FParent : *this; }

 private:
  void StartSway(const TProcess::TEnvironment& Extra);
  void StartWeston(const TCompositor& Parent);
  std::string Swaymsg(const std::vector<std::string>& Args) const;

  TKind FKind;
  std::string FRuntimeDir, FSocket, FIpc;
  std::unique_ptr<TCompositor> FParent;  // weston's own sway
  std::unique_ptr<TProcess> FProcess;
};

// A toplevel window as sway shows it.
struct TToplevel {
  long Id = 0;        // sway's container id
  std::string Title;  // its title
  std::string AppId;  // its app id; empty for an X11 client
  std::string Shell;  // "xdg_shell" or "xwayland"
  TRect Content;      // the client area in logical layout coordinates
  pid_t Pid = 0;      // the client's process
};

// Every toplevel in sway's tree with Title (all when empty).
std::vector<TToplevel> Toplevels(const TCompositor& C, const std::string& Title = "");
// The first toplevel titled Title, waiting up to Timeout for it.
std::optional<TToplevel> WaitForToplevel(const TCompositor& C, const std::string& Title,
                                         milliseconds Timeout = kTimeout);

// The user at the compositor's seat: a virtual pointer and a virtual keyboard (US layout). Make
// it before starting a program, so that the program's seat has both from its first moment.
class TSeat {
 public:
  explicit TSeat(const TCompositor& C);
  ~TSeat();
  TSeat(const TSeat&) = delete;
  TSeat& operator=(const TSeat&) = delete;

  // Positions in logical layout coordinates.
  void MoveTo(int X, int Y);
  void Press();  // the left button
  void Release();
  void Click(int X, int Y);
  void RightClick(int X, int Y);
  // Linux input key codes (KEY_SPACE, ...), on the keyboard's keymap ("us" unless told).
  void KeyDown(unsigned Code);
  void KeyUp(unsigned Code);
  void Key(unsigned Code);
  // A keymap of other layouts ("us,ru") and options ("lv3:ralt_switch"), as a desktop's settings
  // give the keyboard one; and the layout locked, as a layout switch does.
  void UseKeymap(const std::string& Layouts, const std::string& Options = "");
  void LockLayout(unsigned Index);

  struct TState;

 private:
  void Button(unsigned Code, bool Down);
  std::unique_ptr<TState> F;
};

}  // namespace wldriver
