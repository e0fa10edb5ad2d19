// SPDX-License-Identifier: MIT
// A driver for end-to-end runs on a private X server: starts Xvfb (and a window manager), runs
// programs, finds their windows, reads their pixels back and acts as the user would, through
// XTest. Every wait polls with a timeout; nothing sleeps for a fixed time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib's display, kept out of sight: its macros (None, Button1, Status...) clash with other code.
struct _XDisplay;

namespace xdriver {

using std::chrono::milliseconds;
// An X window or atom id, as Xlib's Window and Atom.
using TWindow = unsigned long;
using TAtom = unsigned long;
inline constexpr milliseconds kTimeout{10000};

// Polls Condition until it holds (true) or Timeout passes (false).
bool WaitUntil(const std::function<bool()>& Condition, milliseconds Timeout = kTimeout);

// A child process with its output captured.
class TProcess {
 public:
  // Environment changes: a name with a value sets it, a name with nullopt removes it.
  using TEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;

  // Starts Argv[0] (a path) with the test's environment changed by Env. The child has standard
  // input (empty), output and error, and, if PassFd is given, that file as its descriptor 3;
  // nothing else of the test's. Throws when it cannot.
  explicit TProcess(std::vector<std::string> Argv, const TEnvironment& Env = {}, int PassFd = -1);
  // Kills the process if it still runs.
  ~TProcess();
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  pid_t Pid() const { return FPid; }
  // The exit code once the process has ended, waiting up to Timeout; 128 + N after signal N;
  // nullopt if it still runs.
  std::optional<int> Wait(milliseconds Timeout = kTimeout);
  bool Running() { return !Wait(milliseconds{0}); }
  // The time the process has spent runnable but waiting for a processor, so far or until it
  // ended: what a loaded machine, not the process, cost it (the kernel's scheduler statistics).
  std::chrono::nanoseconds Queued();
  // The time it has spent on a processor, so far or until it ended.
  std::chrono::nanoseconds Ran();
  void Kill();
  // What it wrote so far.
  const std::string& Stdout();
  const std::string& Stderr();

 private:
  void Drain();

  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
  std::string FStdout, FStderr;
  std::optional<int> FExitCode;
  std::chrono::nanoseconds FQueuedAtExit{0}, FRanAtExit{0};
};

// The same for the calling thread.
std::chrono::nanoseconds QueuedSelf();

// What a running process's descriptors 0, 1 and 2 lead to ("/dev/null", "pipe:[123]",
// "socket:[456]"), each "closed" that is not open.
std::vector<std::string> StandardFiles(pid_t Pid);

// A private Xvfb on the first free display, and optionally a window manager on it.
class TServer {
 public:
  // Depth is the screen's; VisualClass, if given, the default visual's class as Xvfb's -cc
  // takes it (0 StaticGray, 1 GrayScale, 2 StaticColor, 3 PseudoColor, 4 TrueColor,
  // 5 DirectColor).
  explicit TServer(int Width = 1280, int Height = 1024, int Depth = 24,
                   std::optional<int> VisualClass = std::nullopt);
  ~TServer();
  // ":N", for DISPLAY.
  const std::string& Name() const { return FName; }
  // Starts openbox and waits until it manages the screen and answers its clients.
  void StartWindowManager();
  // Ends the server at once, as a crash or a lost connection would.
  void Kill();
  // The server's process, to stop and continue it as a stuck server would be.
  pid_t Pid() const;

 private:
  std::unique_ptr<TProcess> FServer, FWindowManager;
  std::string FName;
};

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Contains(int X, int Y) const {
    return X >= Left && Y >= Top && X < Left + Width && Y < Top + Height;
  }
  bool operator==(const TRect&) const = default;
};

// A window's pixels, each 0xRRGGBB, top row first.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::uint32_t At(int X, int Y) const {
    return Pixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) +
                  static_cast<std::size_t>(X)];
  }
  bool operator==(const TImage&) const = default;
};

constexpr std::uint32_t Rgb(int R, int G, int B) {
  return static_cast<std::uint32_t>((R << 16) | (G << 8) | B);
}

// One connection to a server, as the test's own client.
class TDisplay {
 public:
  // Connects to Name (":N"); throws if it cannot, or if the server has no XTest.
  explicit TDisplay(const std::string& Name);
  ~TDisplay();
  TDisplay(const TDisplay&) = delete;
  TDisplay& operator=(const TDisplay&) = delete;

  _XDisplay* Dpy() const { return FDpy; }
  TWindow Root() const;

  // Windows by name (WM_NAME): the first viewable one, searched from the root down so that a
  // top-level window comes before its children; 0 if none appears within Timeout.
  TWindow WaitForWindow(const std::string& Name, milliseconds Timeout = kTimeout);
  TWindow FindWindow(const std::string& Name);
  // A direct child of Parent by name; 0 if none.
  TWindow FindChild(TWindow Parent, const std::string& Name);
  bool Viewable(TWindow W);

  // WM_NAME's bytes.
  std::string Name(TWindow W);
  // A property of 8-bit items (STRING, UTF8_STRING...) as bytes; empty if missing.
  std::string Bytes(TWindow W, const char* Property);
  // A format-32 property as longs (CARDINAL, ATOM, WINDOW...); empty if missing.
  std::vector<long> Longs(TWindow W, const char* Property);
  TAtom Intern(const char* Name);
  // The window that owns a selection now; 0 for none.
  TWindow SelectionOwner(const char* Selection);
  // The name of a property's type (STRING, UTF8_STRING...); empty if missing.
  std::string TypeOf(TWindow W, const char* Property);
  // Sets a format-32 property of type Type, as any client may.
  void SetLongs(TWindow W, const char* Property, const char* Type, const std::vector<long>& Values);

  // Position relative to the parent and size, without the border.
  TRect Geometry(TWindow W);
  // Position of the window's top-left on the root.
  std::pair<int, int> RootPosition(TWindow W);
  // The outermost ancestor below the root (the window manager's frame, or W itself), border
  // included.
  TRect Outer(TWindow W);

  // The window's own pixels (all of it must be on the screen), as the colours its colormap
  // shows for them.
  TImage Grab(TWindow W);

  // The user: the pointer and the keys, at positions relative to a window.
  void MoveTo(TWindow W, int X, int Y);
  void Press(unsigned Button = 1);
  void Release(unsigned Button = 1);
  void Click(TWindow W, int X, int Y, unsigned Button = 1);
  // The centre of W.
  void Click(TWindow W);
  void KeyDown(unsigned long KeySym);
  void KeyUp(unsigned long KeySym);
  void Key(unsigned long KeySym);
  // Hands the keyboard to W, as a window manager does on activation.
  void Focus(TWindow W);
  // The window that has the keyboard (PointerRoot is 1, none 0).
  TWindow Focused();

  // Asks W's program to close W (WM_DELETE_WINDOW), as a window manager does.
  void Close(TWindow W);
  // Asks the window manager to close W (_NET_CLOSE_WINDOW).
  void CloseThroughWindowManager(TWindow W);
  // Asks the window manager to minimise W (WM_CHANGE_STATE), and to bring it back and activate it
  // (_NET_ACTIVE_WINDOW).
  void Minimise(TWindow W);
  void Activate(TWindow W);
  // Waits until W's program has handled everything sent to it before: it answers a ping
  // (_NET_WM_PING) only in its turn.
  bool Sync(TWindow W, milliseconds Timeout = kTimeout);

  // Resizes W as another client may (Wine repaints what a resize uncovers, never what a cover
  // did).
  void Resize(TWindow W, int Width, int Height);

  // A window of the test's own over a part of the root, ignored by window managers.
  TWindow Cover(const TRect& OnRoot);
  void Destroy(TWindow W);

  // Replaces the server's resource database (RESOURCE_MANAGER), as xrdb does.
  void SetResources(const std::string& Text);

 private:
  _XDisplay* FDpy = nullptr;
  long FPings = 0;
};

}  // namespace xdriver
