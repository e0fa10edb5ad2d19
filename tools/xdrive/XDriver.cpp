// SPDX-License-Identifier: MIT
// The end-to-end driver: processes, a private X server, and a client that looks and acts.
#include "tools/xdrive/XDriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <thread>
#include <tuple>

// Starts child processes with captured output, runs Xvfb and optionally openbox as such children,
// and talks to that server as an ordinary X client. A TServer yields the display name, a TDisplay
// connects to it, and from there windows are found by walking the window tree, pixels are copied
// out and input is injected through XTest. Waiting is polling against a steady-clock deadline, in
// WaitUntil or in TProcess::Wait, which also empties the child's pipes and records its exit code
// once. Input and window requests end in XSync: the server has then processed them, but the
// program under test may not have reacted yet, which is what TDisplay::Sync waits for.
extern char** environ;

namespace xdriver {
namespace {

using Clock = std::chrono::steady_clock;

// A schedstat file's first two fields: nanoseconds on a processor, and waiting on a run queue.
std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds> ScheduledIn(const std::string& Path) {
  // Both values stay 0 when the file cannot be opened or does not start with two numbers, so a
  // caller cannot tell that case from a process that has not run.
  unsigned long long running = 0, waiting = 0;
  if (FILE* f = std::fopen(Path.c_str(), "r")) {
    if (std::fscanf(f, "%llu %llu", &running, &waiting) != 2) running = waiting = 0;
    std::fclose(f);
  }
  return {std::chrono::nanoseconds{static_cast<long long>(running)},
          std::chrono::nanoseconds{static_cast<long long>(waiting)}};
}

std::chrono::nanoseconds QueuedIn(const std::string& Path) {
  return ScheduledIn(Path).second;
}

// Windows come and go while the test looks at them; a failed request is expected then.
int IgnoreXError(Display*, XErrorEvent*) {
  // Xlib's default handler would end the whole program on such an error; with this one the failed
  // call just reports failure to its caller.
  return 0;
}

void SetNonBlocking(int Fd) {
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there without blocking; false at end of file.
bool ReadAvailable(int Fd, std::string& Into) {
  // Data is appended, so output arriving in pieces adds up over several calls. The descriptor must
  // be non-blocking, or the last read would hang instead of failing with EAGAIN. An interrupted
  // read also returns true, and what is left waits for the next call.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(Fd, buffer, sizeof buffer);
    if (n > 0) {
      Into.append(buffer, static_cast<std::size_t>(n));
    } else {
      return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
  }
}

// Turns a pixel value into 0xRRGGBB through an image's colour masks.
class TChannels {
 public:
  // The masks are copied, so the object does not depend on the image afterwards.
  explicit TChannels(const XImage& Image)
      : FRed(Image.red_mask), FGreen(Image.green_mask), FBlue(Image.blue_mask) {}
  std::uint32_t operator()(unsigned long Pixel) const {
    return FRed(Pixel) << 16 | FGreen(Pixel) << 8 | FBlue(Pixel);
  }

 private:
  // One colour's share of a pixel, stretched to 0..255. For the mask 0xF800, Shift becomes 11 and
  // Max 31, so a field of 31 gives 255 and a field of 16 gives 16 * 255 / 31 = 131.
  struct TChannel {
    explicit TChannel(unsigned long M) : Mask(M) {
      while (Mask && !((Mask >> Shift) & 1)) ++Shift;
      // An empty mask skips the loop above and leaves Max at 0, which the call operator tests
      // before it divides.
      Max = Mask >> Shift;
    }
    std::uint32_t operator()(unsigned long Pixel) const {
      return Max ? static_cast<std::uint32_t>(((Pixel & Mask) >> Shift) * 255 / Max) : 0;
    }
    unsigned long Mask;
    int Shift = 0;
    unsigned long Max = 0;
  };
  TChannel FRed, FGreen, FBlue;
};

}  // namespace

bool WaitUntil(const std::function<bool()>& Condition, milliseconds Timeout) {
  // The condition is tested before the deadline, so even a zero timeout gives it one look. The
  // deadline is not checked while Condition runs, so a slow condition can overrun it.
  const auto deadline = Clock::now() + Timeout;
  for (;;) {
    if (Condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds{2});
  }
}

// ---- TProcess ----

TProcess::TProcess(std::vector<std::string> Argv, const TEnvironment& Env, int PassFd) {
  // Every inherited variable that Env names is dropped first, and the ones with a value are
  // appended afterwards. A changed variable therefore appears once instead of next to its old
  // value, and one with nullopt is simply gone.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& [n, v] : Env) changed = changed || n == name;
    if (!changed) environment.push_back(entry);
  }
  for (const auto& [name, value] : Env)
    if (value) environment.push_back(name + "=" + *value);

  // The spawn call wants null-terminated arrays of mutable char pointers. These point into the
  // strings of Argv and environment, so neither vector may change from here until the child is
  // started.
  std::vector<char*> argv, envp;
  for (std::string& a : Argv) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of other programs the test starts; the duplicates
  // made below for descriptors 1 and 2 do not inherit the flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe: " + std::string(std::strerror(errno)));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child carries the actions out in the order they are added. Both pipe ends are duplicated
  // before descriptor 3 is filled, because one of them may itself be number 3, and the closing of
  // everything higher has to come last.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (PassFd >= 0) posix_spawn_file_actions_adddup2(&actions, PassFd, 3);
  // Nothing more: a program under test must not see what the test has open.
  posix_spawn_file_actions_addclosefrom_np(&actions, PassFd >= 0 ? 4 : 3);
  // A name without a slash is looked up in PATH, which is how "Xvfb" and "openbox" are found. The
  // call returns its error number instead of setting errno, hence strerror(rc) below.
  const int rc = posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write ends, so that the pipes reach end of file once the child, and
  // whatever inherited them from it, has closed them.
  close(out[1]);
  close(err[1]);
  FOut = out[0];
  FErr = err[0];
  SetNonBlocking(FOut);
  SetNonBlocking(FErr);
  // The destructor does not run for an object whose constructor throws, so the read ends are
  // closed here.
  if (rc != 0) {
    FPid = -1;
    close(FOut);
    close(FErr);
    throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(rc));
  }
}

TProcess::~TProcess() {
  // Kill comes before the closes because it waits through Wait, which still drains and polls both
  // pipes.
  Kill();
  close(FOut);
  close(FErr);
}

void TProcess::Drain() {
  ReadAvailable(FOut, FStdout);
  ReadAvailable(FErr, FStderr);
}

// Each round empties the pipes, looks for the end of the process, then sleeps briefly in poll.
// With a timeout of 0 it makes exactly one such round without sleeping, which is what Running
// relies on. Once FExitCode is set the loop is skipped, so the process is reaped only once and its
// id, which the kernel may give to another process, is not asked about again.
std::optional<int> TProcess::Wait(milliseconds Timeout) {
  const auto deadline = Clock::now() + Timeout;
  while (!FExitCode) {
    Drain();
    int status = 0;
    siginfo_t ended{};
    // Noticed before it is reaped, while the kernel still holds its statistics.
    if (waitid(P_PID, static_cast<id_t>(FPid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == FPid) {
      // ScheduledIn returns running time first and queued time second, and the tie follows that
      // order.
      std::tie(FRanAtExit, FQueuedAtExit) =
          ScheduledIn("/proc/" + std::to_string(FPid) + "/schedstat");
      waitpid(FPid, &status, 0);
      // A process that calls exit(3) gives 3; one ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // The child may have written between the drain at the top of the loop and its end; those
      // bytes are still in the pipe and are collected here.
      Drain();
      break;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    // Wake for output as it comes, so that a chatty child never fills its pipe.
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    // The end of the process need not wake poll, for instance while a grandchild holds the pipes
    // open, so the sleep is capped at 5 ms to get back to waitid.
    poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 5)));
  }
  return FExitCode;
}

std::chrono::nanoseconds TProcess::Queued() {
  // The test is whether an exit code exists, not its value, so a process that ended with 0 counts
  // as ended. Wait with a zero timeout notices an end nobody has waited for yet and saves the
  // figures before the /proc entry disappears.
  if (FExitCode || Wait(milliseconds{0})) return FQueuedAtExit;
  return QueuedIn("/proc/" + std::to_string(FPid) + "/schedstat");
}

std::chrono::nanoseconds TProcess::Ran() {
  if (FExitCode || Wait(milliseconds{0})) return FRanAtExit;
  return ScheduledIn("/proc/" + std::to_string(FPid) + "/schedstat").first;
}

std::vector<std::string> StandardFiles(pid_t Pid) {
  std::vector<std::string> files;
  for (int fd = 0; fd <= 2; ++fd) {
    const std::string link = "/proc/" + std::to_string(Pid) + "/fd/" + std::to_string(fd);
    char target[256];
    // readlink adds no terminating zero, so the string is built from the returned length; a target
    // longer than the buffer is cut. A failed read for another reason, such as a process that is
    // gone, also shows as "closed".
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    files.push_back(n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "closed");
  }
  return files;
}

std::chrono::nanoseconds QueuedSelf() {
  return QueuedIn("/proc/thread-self/schedstat");
}

void TProcess::Kill() {
  // Besides skipping a process that has ended, this keeps an id of -1 away from kill, which would
  // take it to mean every process the test may signal.
  if (FPid <= 0 || FExitCode) return;
  kill(FPid, SIGTERM);
  // SIGTERM leaves the process three seconds to end in order. One that ignores it, or is stopped
  // and so cannot act on it, gets SIGKILL, which works in both cases. The second Wait reaps it.
  if (!Wait(milliseconds{3000})) {
    kill(FPid, SIGKILL);
    Wait(milliseconds{3000});
  }
}

const std::string& TProcess::Stdout() {
  // The reference is to the growing buffer itself: later calls that drain the pipe extend the same
  // string.
  Drain();
  return FStdout;
}

const std::string& TProcess::Stderr() {
  Drain();
  return FStderr;
}

// ---- TServer ----

TServer::TServer(int Width, int Height, int Depth, std::optional<int> VisualClass) {
  // Xvfb picks the first free display and writes its number to this pipe.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
  // Only the read end is marked close-on-exec; the write end is the one handed to Xvfb as
  // descriptor 3.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  SetNonBlocking(fds[0]);
  std::vector<std::string> argv{
      "Xvfb",
      "-displayfd",
      "3",
      "-screen",
      "0",
      std::to_string(Width) + "x" + std::to_string(Height) + "x" + std::to_string(Depth),
      "-nolisten",
      "tcp",
      "-noreset"};
  if (VisualClass) argv.insert(argv.end(), {"-cc", std::to_string(*VisualClass)});
  try {
    FServer = std::make_unique<TProcess>(argv, TProcess::TEnvironment{}, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // Xvfb now holds its own copy of the write end. The test's copy has no further use, on success
  // or failure.
  close(fds[1]);
  std::string number;
  // The number can arrive in pieces, so only the newline marks it complete. Asking Running each
  // time ends the wait early when Xvfb exits, and also drains its output meanwhile.
  WaitUntil([&] {
    ReadAvailable(fds[0], number);
    return number.find('\n') != std::string::npos || !FServer->Running();
  });
  close(fds[0]);
  if (number.find('\n') == std::string::npos)
    throw std::runtime_error("Xvfb did not start: " + FServer->Stderr());
  // Built in place: GCC 12 warns falsely (-Wrestrict) on ":" + substr() at -O3.
  number.resize(number.find('\n'));
  // With "99\n" read from the pipe, the resize leaves "99" and this makes it ":99".
  number.insert(number.begin(), ':');
  FName = number;
}

TServer::~TServer() {
  // The window manager is a client of the server, so it is ended first, while its connection still
  // stands.
  FWindowManager.reset();
  FServer.reset();
}

void TServer::StartWindowManager() {
  FWindowManager = std::make_unique<TProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                              TProcess::TEnvironment{{"DISPLAY", FName}});
  TDisplay display(FName);
  const bool running = WaitUntil([&] {
    // The property on the root names a window that must carry the same property. One left behind
    // by an earlier window manager names a window that no longer exists, so the second read comes
    // back empty and the wait goes on.
    const std::vector<long> check = display.Longs(display.Root(), "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() &&
           !display.Longs(static_cast<TWindow>(check[0]), "_NET_SUPPORTING_WM_CHECK").empty();
  });
  if (!running)
    throw std::runtime_error("openbox did not take the screen: " + FWindowManager->Stderr());
  // openbox sets that check before its start-up is over, and until then drops what clients ask
  // of it: a window mapped then is never shown. It is ready once it answers a request, here for
  // the frame it would give a window of the driver's; the request is sent again while it drops
  // them.
  Display* dpy = display.Dpy();
  // The probe is never mapped; it only serves as the window the request is about and the place
  // where the answer appears as a property.
  const ::Window probe = XCreateSimpleWindow(dpy, display.Root(), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, probe, PropertyChangeMask);
  const Atom request = display.Intern("_NET_REQUEST_FRAME_EXTENTS");
  const Atom extents = display.Intern("_NET_FRAME_EXTENTS");
  // Takes only the probe's property events off the queue and reports whether one of them concerned
  // the frame extents.
  auto answered = [&] {
    XEvent e;
    while (XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &e))
      if (e.xproperty.atom == extents) return true;
    return false;
  };
  // Two waits are nested: each request gets 20 ms to be answered before the outer wait sends
  // another, until kTimeout has passed.
  const bool ready = WaitUntil([&] {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = request;
    e.xclient.format = 32;
    XSendEvent(dpy, display.Root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
    XFlush(dpy);
    return WaitUntil(answered, milliseconds{20});
  });
  // The probe is destroyed before the result is examined, so it goes away in the failing case too.
  XDestroyWindow(dpy, probe);
  XSync(dpy, False);
  if (!ready)
    throw std::runtime_error("openbox did not answer a request: " + FWindowManager->Stderr());
}

void TServer::Kill() {
  FWindowManager.reset();
  FServer.reset();
}

pid_t TServer::Pid() const {
  // After Kill there is no process object left, and the id is -1.
  return FServer ? FServer->Pid() : -1;
}

// ---- TDisplay ----

TDisplay::TDisplay(const std::string& Name) {
  // The handler is global to the process, so it covers every connection, not just this one. It
  // deals with failed requests only; a lost connection still goes to Xlib's I/O error handler,
  // which by default ends the program.
  XSetErrorHandler(IgnoreXError);
  FDpy = XOpenDisplay(Name.c_str());
  if (!FDpy) throw std::runtime_error("cannot connect to the X server " + Name);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(FDpy, &event, &error, &major, &minor)) {
    // The destructor will not run after the throw below, so the connection is closed by hand.
    XCloseDisplay(FDpy);
    throw std::runtime_error("the X server " + Name + " has no XTest");
  }
  XSelectInput(FDpy, Root(), SubstructureNotifyMask);  // for the answers to pings
}

TDisplay::~TDisplay() {
  XCloseDisplay(FDpy);
}

TWindow TDisplay::Root() const {
  return DefaultRootWindow(FDpy);
}

TAtom TDisplay::Intern(const char* Name) {
  // False means the atom is created if it does not exist yet, so asking for a name no client has
  // used still works.
  return XInternAtom(FDpy, Name, False);
}

TWindow TDisplay::SelectionOwner(const char* Selection) {
  return XGetSelectionOwner(FDpy, Intern(Selection));
}

std::string TDisplay::Name(TWindow W) {
  // The bytes, of whatever type: Xlib's own reading gives only Latin-1 names.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  // The length is counted in 32-bit units, so 1024 reads up to 4096 bytes of the name. With format
  // 8, count is the number of bytes.
  if (XGetWindowProperty(FDpy, W, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      format == 8 && data)
    result.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return result;
}

bool TDisplay::Viewable(TWindow W) {
  XWindowAttributes a{};
  // IsViewable requires every ancestor to be mapped too, so a mapped child of a hidden window does
  // not count. A window that has vanished gives false.
  return XGetWindowAttributes(FDpy, W, &a) && a.map_state == IsViewable;
}

TWindow TDisplay::FindWindow(const std::string& Name) {
  // The queue makes the search breadth-first: all windows of one level are tested before any of
  // the next. The root itself is not compared. Siblings come in stacking order from the bottom, so
  // of two with the same name the lower one wins.
  std::deque<TWindow> queue{Root()};
  while (!queue.empty()) {
    const TWindow w = queue.front();
    queue.pop_front();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A window may be destroyed between being queued and being asked about; it is skipped and the
    // search goes on.
    if (!XQueryTree(FDpy, w, &root, &parent, &children, &count)) continue;
    std::vector<TWindow> found(children, children + count);
    if (children) XFree(children);
    for (TWindow c : found) {
      if (this->Name(c) == Name && Viewable(c)) return c;
      queue.push_back(c);
    }
  }
  return 0;
}

TWindow TDisplay::WaitForWindow(const std::string& Name, milliseconds Timeout) {
  TWindow found = 0;
  WaitUntil([&] { return (found = FindWindow(Name)) != 0; }, Timeout);
  return found;
}

// Unlike FindWindow, this looks one level deep and also accepts a child that is not shown.
TWindow TDisplay::FindChild(TWindow Parent, const std::string& Name) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(FDpy, Parent, &root, &parent, &children, &count)) return 0;
  TWindow result = 0;
  for (unsigned i = 0; i < count && !result; ++i)
    if (this->Name(children[i]) == Name) result = children[i];
  if (children) XFree(children);
  return result;
}

std::string TDisplay::Bytes(TWindow W, const char* Property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  // 1 << 16 units of four bytes read at most 262144 bytes; a longer property is cut there. A
  // property of another format gives an empty string, as a missing one does.
  if (XGetWindowProperty(FDpy, W, Intern(Property), 0, 1 << 16, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      format == 8 && data)
    result.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return result;
}

std::vector<long> TDisplay::Longs(TWindow W, const char* Property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> result;
  if (XGetWindowProperty(FDpy, W, Intern(Property), 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      format == 32 && data) {
    // Xlib hands over an array of long even where long has 64 bits, so the values must not be read
    // as 32-bit integers.
    const long* values = reinterpret_cast<const long*>(data);  // format 32 comes as long
    result.assign(values, values + count);
  }
  if (data) XFree(data);
  return result;
}

std::string TDisplay::TypeOf(TWindow W, const char* Property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  // A length of 0 fetches no content, yet the server still reports the type, which stays None if
  // the property does not exist.
  if (XGetWindowProperty(FDpy, W, Intern(Property), 0, 0, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      type != None) {
    char* name = XGetAtomName(FDpy, type);
    if (name) result = name;
    XFree(name);
  }
  if (data) XFree(data);
  return result;
}

void TDisplay::SetLongs(TWindow W, const char* Property, const char* Type,
                        const std::vector<long>& Values) {
  // Format 32 makes Xlib expect an array of long, whatever its size here, which is why Values can
  // be passed directly.
  XChangeProperty(FDpy, W, Intern(Property), Intern(Type), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Values.data()),
                  static_cast<int>(Values.size()));
  XSync(FDpy, False);
}

TRect TDisplay::Geometry(TWindow W) {
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // A window that is gone gives an all-zero rectangle, which Grab recognises by its empty size.
  if (!XGetGeometry(FDpy, W, &root, &x, &y, &width, &height, &border, &depth)) return {};
  return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

std::pair<int, int> TDisplay::RootPosition(TWindow W) {
  int x = 0, y = 0;
  ::Window child = 0;
  // This translates W's own origin, inside any border. The result stays at 0, 0 if the request
  // fails.
  XTranslateCoordinates(FDpy, W, Root(), 0, 0, &x, &y, &child);
  return {x, y};
}

TRect TDisplay::Outer(TWindow W) {
  TWindow outer = W;
  // Climbs from W until the parent is the root. The root has no parent, so calling this for the
  // root stops at once. The child list is not needed, but XQueryTree allocates it and it has to be
  // freed on each step.
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(FDpy, outer, &root, &parent, &children, &count)) return {};
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    outer = parent;
  }
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(FDpy, outer, &root, &x, &y, &width, &height, &border, &depth)) return {};
  // The position already refers to the outside corner of the border, while the width and height
  // exclude it. A window 200 wide with a border of 1 therefore becomes 202.
  return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

TImage TDisplay::Grab(TWindow W) {
  const TRect g = Geometry(W);
  TImage image;
  // Every failure in here returns an image of size 0 by 0 without pixels, so callers can tell it
  // from a real one.
  if (g.Width <= 0 || g.Height <= 0) return image;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(FDpy, W, &attributes)) return image;
  // The server refuses this for a window that is not viewable or lies partly off the screen; the
  // error is swallowed by the handler and shows only as a null result.
  XImage* x = XGetImage(FDpy, W, 0, 0, static_cast<unsigned>(g.Width),
                        static_cast<unsigned>(g.Height), AllPlanes, ZPixmap);
  if (!x) return image;
  image.Width = g.Width;
  image.Height = g.Height;
  image.Pixels.reserve(static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Height));
  // 32-bit pixels in this machine's byte order read straight from the rows; others one by one.
  const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  const bool direct = x->bits_per_pixel == 32 && x->byte_order == hostOrder;
  for (int y = 0; y < g.Height; ++y)
    for (int px = 0; px < g.Width; ++px) {
      unsigned long raw = 0;
      if (direct) {
        std::uint32_t word = 0;
        // Rows may be padded, so they are stepped by bytes_per_line and not by width: with 400
        // bytes per line, pixel 3 of row 2 starts at 2 * 400 + 3 * 4 = 812.
        std::memcpy(&word, x->data + y * x->bytes_per_line + px * 4, 4);
        raw = word;
      } else {
        raw = XGetPixel(x, px, y);
      }
      image.Pixels.push_back(static_cast<std::uint32_t>(raw));
    }
  // Only TrueColor pixels are colours by themselves; every other class's go through the
  // colormap, which the server is asked once per distinct value.
  if (attributes.visual->c_class == TrueColor) {
    const TChannels rgb(*x);
    for (std::uint32_t& p : image.Pixels) p = rgb(p);
  } else {
    // Holds one cell per distinct pixel value, searched linearly, so the cost grows with the
    // number of distinct values times the number of pixels.
    std::vector<XColor> cells;
    for (std::uint32_t p : image.Pixels)
      if (std::none_of(cells.begin(), cells.end(), [&](const XColor& c) { return c.pixel == p; }))
        cells.push_back(XColor{p, 0, 0, 0, 0, 0});
    XQueryColors(FDpy, attributes.colormap, cells.data(), static_cast<int>(cells.size()));
    for (std::uint32_t& p : image.Pixels) {
      // The search cannot fail, because the loop above added a cell for every value in the image.
      // Each pixel is looked up by its old value before it is overwritten.
      const XColor& c = *std::find_if(cells.begin(), cells.end(),
                                      [&](const XColor& Cell) { return Cell.pixel == p; });
      // The server reports 16 bits per colour; the upper eight are kept, so 0xFFFF becomes 255.
      p = Rgb(c.red >> 8, c.green >> 8, c.blue >> 8);
    }
  }
  XDestroyImage(x);
  return image;
}

void TDisplay::MoveTo(TWindow W, int X, int Y) {
  const auto [left, top] = RootPosition(W);
  // XTest takes root coordinates, so W's position is added first. The -1 stands for the screen the
  // pointer is on.
  XTestFakeMotionEvent(FDpy, -1, left + X, top + Y, CurrentTime);
  XSync(FDpy, False);
}

void TDisplay::Press(unsigned Button) {
  // The button stays down until Release is called for it, so a drag is a Press, some MoveTo calls
  // and a Release.
  XTestFakeButtonEvent(FDpy, Button, True, CurrentTime);
  XSync(FDpy, False);
}

void TDisplay::Release(unsigned Button) {
  XTestFakeButtonEvent(FDpy, Button, False, CurrentTime);
  XSync(FDpy, False);
}

void TDisplay::Click(TWindow W, int X, int Y, unsigned Button) {
  // The press lands wherever the pointer is, so the move must come first.
  MoveTo(W, X, Y);
  Press(Button);
  Release(Button);
}

void TDisplay::Click(TWindow W) {
  const TRect g = Geometry(W);
  Click(W, g.Width / 2, g.Height / 2);
}

void TDisplay::KeyDown(unsigned long KeySym) {
  // A keysym is turned into the physical key that carries it, without modifiers: upper and lower
  // case of a letter press the same key. For a capital the caller has to hold Shift down with
  // KeyDown first.
  XTestFakeKeyEvent(FDpy, XKeysymToKeycode(FDpy, KeySym), True, CurrentTime);
  XSync(FDpy, False);
}

void TDisplay::KeyUp(unsigned long KeySym) {
  XTestFakeKeyEvent(FDpy, XKeysymToKeycode(FDpy, KeySym), False, CurrentTime);
  XSync(FDpy, False);
}

void TDisplay::Key(unsigned long KeySym) {
  KeyDown(KeySym);
  KeyUp(KeySym);
}

void TDisplay::Focus(TWindow W) {
  // The server refuses to focus a window that is not viewable, and that error is ignored, so
  // Focused is the way to see whether it took effect. If W later becomes unviewable, the focus
  // reverts to the pointer root.
  XSetInputFocus(FDpy, W, RevertToPointerRoot, CurrentTime);
  XSync(FDpy, False);
}

TWindow TDisplay::Focused() {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(FDpy, &focus, &revert);
  return focus;
}

namespace {

// A format-32 client message about W, sent to W itself or, for the window manager, to the root.
void SendClientMessage(Display* Dpy, TWindow W, Atom Type, std::initializer_list<long> Data,
                       TWindow To = None) {
  // Zeroing the event leaves the data items that Data does not fill at 0. There is room for five
  // longs, which Data must not exceed.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = W;
  e.xclient.message_type = Type;
  e.xclient.format = 32;
  int i = 0;
  for (long d : Data) e.xclient.data.l[i++] = d;
  // With an empty mask the server delivers the event to the client that created W. A message to
  // the root needs the substructure masks instead, because those are what a window manager selects
  // there.
  const long mask = To == None ? NoEventMask : SubstructureNotifyMask | SubstructureRedirectMask;
  XSendEvent(Dpy, To == None ? W : To, False, mask, &e);
}

}  // namespace

void TDisplay::Close(TWindow W) {
  SendClientMessage(FDpy, W, Intern("WM_PROTOCOLS"),
                    {static_cast<long>(Intern("WM_DELETE_WINDOW")), CurrentTime});
  // This ensures only that the message has reached the server; the program may still take its
  // time, refuse, or ask the user first.
  XSync(FDpy, False);
}

void TDisplay::CloseThroughWindowManager(TWindow W) {
  // Source 2: asked for by a pager or the like, as a person would.
  SendClientMessage(FDpy, W, Intern("_NET_CLOSE_WINDOW"), {CurrentTime, 2}, Root());
  XSync(FDpy, False);
}

void TDisplay::Minimise(TWindow W) {
  // The request goes to the root, so without a running window manager nothing happens.
  SendClientMessage(FDpy, W, Intern("WM_CHANGE_STATE"), {IconicState}, Root());
  XSync(FDpy, False);
}

void TDisplay::Activate(TWindow W) {
  // Source 2: as a pager or taskbar asks, for the user.
  SendClientMessage(FDpy, W, Intern("_NET_ACTIVE_WINDOW"), {2, CurrentTime}, Root());
  XSync(FDpy, False);
}

bool TDisplay::Sync(TWindow W, milliseconds Timeout) {
  const Atom protocols = Intern("WM_PROTOCOLS"), ping = Intern("_NET_WM_PING");
  // Each call has its own token. If ping 1 timed out and its answer arrives while ping 2 is
  // awaited, the token does not match and the late answer is dropped.
  const long token = ++FPings;
  // The token goes where the time stamp goes; the answer echoes it back.
  SendClientMessage(FDpy, W, protocols, {static_cast<long>(ping), token, static_cast<long>(W)});
  XFlush(FDpy);
  return WaitUntil(
      [&] {
        // Reads everything queued on this connection and discards what is not the answer,
        // including the root's substructure events selected in the constructor. A program that
        // does not support the ping protocol makes the call run to its timeout.
        while (XPending(FDpy)) {
          XEvent answer;
          XNextEvent(FDpy, &answer);
          if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
              answer.xclient.data.l[0] == static_cast<long>(ping) &&
              answer.xclient.data.l[1] == token)
            return true;
        }
        return false;
      },
      Timeout);
}

TWindow TDisplay::Cover(const TRect& OnRoot) {
  XSetWindowAttributes a{};
  // Override-redirect keeps a window manager from framing or moving the window, so it covers
  // exactly the given rectangle. It stays until Destroy is called or the connection closes.
  a.override_redirect = True;
  a.background_pixel = 0xFF0000;
  const TWindow w =
      XCreateWindow(FDpy, Root(), OnRoot.Left, OnRoot.Top, static_cast<unsigned>(OnRoot.Width),
                    static_cast<unsigned>(OnRoot.Height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(FDpy, w);
  XSync(FDpy, False);
  return w;
}

void TDisplay::Resize(TWindow W, int Width, int Height) {
  // For a top-level window under a window manager, the server passes this on as a request, so the
  // new size may come later than the return, or differ.
  XResizeWindow(FDpy, W, static_cast<unsigned>(Width), static_cast<unsigned>(Height));
  XSync(FDpy, False);
}

void TDisplay::Destroy(TWindow W) {
  XDestroyWindow(FDpy, W);
  XSync(FDpy, False);
}

void TDisplay::SetResources(const std::string& Text) {
  // The whole string is replaced, not merged. Xlib reads it when a connection is opened, so it
  // should be set before the program meant to see it starts.
  XChangeProperty(FDpy, Root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Text.data()),
                  static_cast<int>(Text.size()));
  XSync(FDpy, False);
}

}  // namespace xdriver
