// SPDX-License-Identifier: MIT
// Which window system the one Linux program runs on: a reachable compositor first, else X.
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "tests/wayland/WaylandTest.h"
#include "ui/wayland/WaylandSystem.h"

namespace wltest {
namespace {

// The Wayland client libraries, and libffi, which libwayland-client needs; Xlib and Xft, and what
// they pull in; libc, which every process maps, shows that the process's map was read. libdecor
// is looked for too: the program draws its own frame and never loads it; and libwayland-cursor,
// as the program reads the pointer's theme itself.
const std::vector<std::string> kWaylandLibraries = {"libwayland-client.so", "libxkbcommon.so"};
const std::vector<std::string> kX11Libraries = {"libX11.so", "libXft.so", "libxcb.so",
                                                "libXrender.so"};
const std::set<std::string> kOnlyLibc = {"libc.so.6"};
const std::set<std::string> kLibcAndX11 = {"libc.so.6", "libX11.so", "libXft.so", "libxcb.so",
                                           "libXrender.so"};

// Which of libc, the Wayland libraries and the X11 ones (by the file name up to its version) the
// running process Pid has mapped.
std::set<std::string> Mapped(pid_t Pid) {
  std::vector<std::string> names = kWaylandLibraries;
  names.insert(names.end(), kX11Libraries.begin(), kX11Libraries.end());
  names.insert(names.end(), {"libffi.so", "libc.so.6", "libdecor-0.so", "libwayland-cursor.so"});
  std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
  std::set<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const std::string file = line.substr(line.find_last_of('/') + 1);
    for (const std::string& name : names)
      if (file.starts_with(name)) found.insert(name);
  }
  return found;
}

TEST_F(OnSway, WithBothAWaylandAndAnXDisplayItIsANativeWaylandClient) {
  xdriver::TServer x;
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"DISPLAY", x.Name()}}));
  EXPECT_EQ(Form.Shell, "xdg_shell");
  xdriver::TDisplay display(x.Name());
  EXPECT_EQ(display.FindWindow("Form1"), 0u) << "a window on the X server too";
  EXPECT_EQ(CloseAndWait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

TEST_F(OnSway, WithoutWaylandDisplayItUsesX) {
  // The runtime directory has only sway's socket, not the default one.
  xdriver::TServer x;
  Program = Sway.Run({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()}, {"WAYLAND_DISPLAY", std::nullopt}});
  xdriver::TDisplay display(x.Name());
  EXPECT_NE(display.WaitForWindow("Form1"), 0u) << Program->Stderr();
  EXPECT_TRUE(wldriver::Toplevels(Sway, "Form1").empty());
}

TEST(NoWindowSystem, OneLineNamesBothAndTheProgramEndsWithOne) {
  struct TCase {
    const char* Name;
    std::string Socket;  // WAYLAND_DISPLAY
    std::string Said;
  };
  const std::vector<TCase> cases = {
      {"NoSocket", "midline-nowhere", "no Wayland compositor answered at midline-nowhere"},
      // No socket can be there: the length is what is wrong.
      {"PathTooLongForASocket", std::string(300, 'w'),
       "bytes, longer than a socket's path can be (at most 107)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", std::nullopt},
                                                  {"WAYLAND_DISPLAY", c.Socket},
                                                  {"XDG_RUNTIME_DIR", ::testing::TempDir()}});
    EXPECT_EQ(program.Wait(), 1);
    const std::string& err = program.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
    EXPECT_NE(err.find(c.Said), std::string::npos) << err;
    EXPECT_EQ(err.find("answered at") == std::string::npos, c.Socket.size() > 107) << err;
  }
}

// A socket where a compositor's would be that takes connections and then, as Behaviour says,
// stays silent, hangs up at once, sends what no compositor would, or answers as a compositor
// would until the client asks for the registry, which it refuses with a protocol error or
// answers with wl_compositor and wl_shm only, offering no xdg_wm_base for a window.
class TFakeCompositor {
 public:
  // kPartial: the first half of a message's header once told to (SendPartial), then silence.
  enum TBehaviour { kMute, kHangsUp, kGarbage, kRefusesRegistry, kNoShell, kPartial };
  explicit TFakeCompositor(TBehaviour Behaviour) {
    std::filesystem::create_directories(FDir);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = FDir + "/" + kName;
    std::filesystem::remove(path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(FListener, 4))
      throw std::runtime_error("cannot listen at " + path);
    FThread = std::thread([this, Behaviour] { Serve(Behaviour); });
  }
  ~TFakeCompositor() {
    FStop = true;
    FThread.join();
    for (int fd : FClients) close(fd);
    close(FListener);
  }
  static constexpr const char* kName = "midline-fake-0";
  const std::string& Dir() const { return FDir; }
  bool Accepted() const { return FAccepted; }
  // kPartial: the program's first request has come.
  bool Requested() const { return FRequested; }
  void SendPartial() { FSendPartial = true; }

 private:
  void Serve(TBehaviour Behaviour) {
    while (!FStop) {
      pollfd fd{FListener, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      FAccepted = true;
      if (Behaviour == kPartial) {
        // The program's first request (its sync) has come: it set its deadline just before it
        // sent it, and waits now.
        pollfd request{client, POLLIN, 0};
        while (!FStop && poll(&request, 1, 20) <= 0) {
        }
        std::uint32_t chunk[64];
        if (read(client, chunk, sizeof chunk) > 0) FRequested = true;
        while (!FSendPartial && !FStop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint32_t half = 1;
        if (send(client, &half, sizeof half, MSG_NOSIGNAL) < 0) {
          close(client);
          continue;
        }
      }
      if (Behaviour == kHangsUp) {
        close(client);
        continue;
      }
      if (Behaviour == kRefusesRegistry || Behaviour == kNoShell) {
        Converse(client, Behaviour == kNoShell);
        close(client);
        continue;
      }
      if (Behaviour == kGarbage) {
        const char junk[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
        if (send(client, junk, sizeof junk - 1, MSG_NOSIGNAL) < 0) {
          close(client);
          continue;
        }
      }
      FClients.push_back(client);
    }
  }

  // The wire protocol: each message a header (object id; size << 16 | opcode) and its arguments,
  // in 32-bit words of the host's order.
  static void Send(int Client, std::vector<std::uint32_t> Words) {
    Words[1] = static_cast<std::uint32_t>(Words.size() * 4) << 16 | Words[1];
    // A client gone already is no reason for SIGPIPE to end the test.
    if (send(Client, Words.data(), Words.size() * 4, MSG_NOSIGNAL) < 0) return;
  }

  // wl_registry.global: the global Name is Interface at Version; the string with its NUL, padded
  // to whole words.
  static std::vector<std::uint32_t> Global(std::uint32_t Registry, std::uint32_t Name,
                                           const std::string& Interface, std::uint32_t Version) {
    std::vector<std::uint32_t> words = {Registry, 0, Name,
                                        static_cast<std::uint32_t>(Interface.size() + 1)};
    std::string padded = Interface;
    padded.resize((Interface.size() + 4) / 4 * 4, '\0');
    std::vector<std::uint32_t> text(padded.size() / 4);
    std::memcpy(text.data(), padded.data(), padded.size());
    words.insert(words.end(), text.begin(), text.end());
    words.push_back(Version);
    return words;
  }

  // Answers wl_display.sync (done, then the callback's id freed) until the client hangs up. The
  // registry wl_display.get_registry asks for gets wl_display.error, a protocol error as a
  // compositor sends one, or where Globals, wl_compositor and wl_shm (whose binding is ignored).
  void Converse(int Client, bool Globals) {
    std::vector<std::uint32_t> in;
    while (!FStop) {
      pollfd fd{Client, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      std::uint32_t chunk[256];
      const ssize_t got = read(Client, chunk, sizeof chunk);
      if (got <= 0) return;
      in.insert(in.end(), chunk, chunk + got / 4);
      while (in.size() >= 2 && in.size() >= (in[1] >> 16) / 4) {
        const std::uint32_t object = in[0], opcode = in[1] & 0xFFFF, size = (in[1] >> 16) / 4;
        if (size < 2) return;
        const std::uint32_t newId = size > 2 ? in[2] : 0;
        in.erase(in.begin(), in.begin() + size);
        if (object == 1 && opcode == 0) {                    // sync
          Send(Client, {newId, 0, 0});                       // wl_callback.done(serial 0)
          Send(Client, {1, 1, newId});                       // wl_display.delete_id
        } else if (object == 1 && opcode == 1 && Globals) {  // get_registry
          Send(Client, Global(newId, 1, "wl_compositor", 4));
          Send(Client, Global(newId, 2, "wl_shm", 1));
        } else if (object == 1 && opcode == 1) {
          const char message[8] = "refused";
          std::vector<std::uint32_t> error = {1, 0, newId, 0, sizeof message};
          std::uint32_t text[2];
          std::memcpy(text, message, sizeof message);
          error.insert(error.end(), text, text + 2);
          Send(Client, error);
        }
      }
    }
  }

  std::string FDir = ::testing::TempDir() + "midline-fake-" + std::to_string(getpid());
  int FListener = -1;
  std::vector<int> FClients;
  std::atomic<bool> FStop{false}, FAccepted{false}, FRequested{false}, FSendPartial{false};
  std::thread FThread;
};

// Something that takes the connection but never acts as a compositor must not hang start-up, and
// a compositor that answers but cannot show a window (no xdg_wm_base) or whose connection fails
// while the program sets up (a protocol error) must not end it: each counts as no compositor, so
// the program takes the X server when there is one, with none of the Wayland libraries mapped,
// and otherwise says in one line what went wrong.
TEST(NotACompositor, CountsAsNoneSoXIsTakenOrOneLineSaysWhy) {
  const std::string at = std::string("the Wayland compositor at ") + TFakeCompositor::kName + " ";
  struct TCase {
    const char* Name;
    TFakeCompositor::TBehaviour Behaviour;
    std::string Said;
    bool NamesX;  // the line says why X was not tried either
  };
  const std::vector<TCase> cases = {
      {"Mute", TFakeCompositor::kMute, at + "has not answered in 5 seconds", true},
      // Whatever it was, it has gone: nothing says it was no compositor.
      {"HangsUp", TFakeCompositor::kHangsUp, at + "went away before it answered", true},
      // What it sends reads as the start of a message too long to come: it never answers.
      {"SendsGarbage", TFakeCompositor::kGarbage, at + "has not answered in 5 seconds", true},
      // Once it has answered, what went wrong is the one thing to say.
      {"NoShell", TFakeCompositor::kNoShell,
       std::string("The Wayland compositor at ") + TFakeCompositor::kName +
           " offers no xdg_wm_base",
       false},
      {"ProtocolError", TFakeCompositor::kRefusesRegistry, "Wayland protocol error on wl_registry",
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeCompositor fake(c.Behaviour);
    {
      xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", std::nullopt},
                                                    {"WAYLAND_DISPLAY", TFakeCompositor::kName},
                                                    {"XDG_RUNTIME_DIR", fake.Dir()}});
      EXPECT_EQ(program.Wait(), 1) << "start-up hangs";
      const std::string& err = program.Stderr();
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find(c.Said), std::string::npos) << err;
      EXPECT_EQ(err.find("DISPLAY is not set") != std::string::npos, c.NamesX) << err;
    }
    xdriver::TServer x;
    xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()},
                                                  {"WAYLAND_DISPLAY", TFakeCompositor::kName},
                                                  {"XDG_RUNTIME_DIR", fake.Dir()}});
    xdriver::TDisplay display(x.Name());
    const xdriver::TWindow form = display.WaitForWindow("Form1");
    ASSERT_NE(form, 0u) << program.Stderr();
    EXPECT_EQ(Mapped(program.Pid()), kLibcAndX11);
    display.Close(form);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(program.Stderr(), "");
  }
}

// MIDLINE_WINDOW_SYSTEM names the one window system to try: X even where a compositor answers,
// Wayland even where it fails and an X server is there (the line says why, and nothing shows on
// X). Any other value is one line naming the valid ones.
TEST(MidlineWindowSystem, NamesTheOneToTryAndAnyOtherValueIsOneLine) {
  xdriver::TServer x;
  xdriver::TDisplay display(x.Name());
  TFakeCompositor noShell(TFakeCompositor::kNoShell);
  // An X server, and a compositor that cannot show a window or none at all.
  auto environment = [&](const char* Value, const char* Socket) {
    return xdriver::TProcess::TEnvironment{{"MIDLINE_WINDOW_SYSTEM", Value},
                                           {"DISPLAY", x.Name()},
                                           {"WAYLAND_DISPLAY", Socket},
                                           {"XDG_RUNTIME_DIR", noShell.Dir()}};
  };
  struct TCase {
    const char* Name;
    const char* Value;
    const char* Socket;
    std::string Line;  // the start of the one line
  };
  const std::vector<TCase> cases = {
      {"Wayland", "wayland", TFakeCompositor::kName,
       std::string("midline: The Wayland compositor at ") + TFakeCompositor::kName +
           " offers no xdg_wm_base"},
      {"WaylandWithNoCompositor", "wayland", "midline-nowhere",
       "midline: Cannot open display: no Wayland compositor answered at midline-nowhere (run the "
       "program inside a Wayland session, or unset MIDLINE_WINDOW_SYSTEM)"},
      {"Unknown", "gtk", TFakeCompositor::kName,
       "midline: MIDLINE_WINDOW_SYSTEM is 'gtk', which names no window system: set it to wayland "
       "or x11"},
      {"WrongCase", "X11", TFakeCompositor::kName,
       "midline: MIDLINE_WINDOW_SYSTEM is 'X11', which names no window system"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TProcess program({MIDLINE_PROGRAM}, environment(c.Value, c.Socket));
    EXPECT_EQ(program.Wait(), 1);
    const std::string& err = program.Stderr();
    EXPECT_EQ(err.rfind(c.Line, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(display.FindWindow("Form1"), 0u);
  }
  // Empty is unset: the first that works, here X.
  xdriver::TProcess program({MIDLINE_PROGRAM}, environment("", TFakeCompositor::kName));
  const xdriver::TWindow form = display.WaitForWindow("Form1");
  ASSERT_NE(form, 0u) << program.Stderr();
  display.Close(form);
  EXPECT_EQ(program.Wait(), 0);
}

TEST_F(OnSway, MidlineWindowSystemX11TakesXWhereACompositorAnswers) {
  xdriver::TServer x;
  xdriver::TDisplay display(x.Name());
  Program = Sway.Run({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()}, {"MIDLINE_WINDOW_SYSTEM", "x11"}});
  const xdriver::TWindow form = display.WaitForWindow("Form1");
  ASSERT_NE(form, 0u) << Program->Stderr();
  EXPECT_TRUE(wldriver::Toplevels(Sway, "Form1").empty());
  display.Close(form);
  EXPECT_EQ(Program->Wait(), 0);
  EXPECT_EQ(Program->Stderr(), "");
}

// A connection handed down in WAYLAND_SOCKET is what the program tries, and what its line names:
// not a number, a descriptor it was not given, or one that takes the request and never answers.
TEST(NoWindowSystem, AnInheritedSocketIsTheOneTheLineNames) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  struct TCase {
    const char* Value;
    int PassFd;
    const char* Said;
  };
  const std::vector<TCase> cases = {
      {"abc", -1, "WAYLAND_SOCKET is 'abc', which is no descriptor number"},
      {"99", -1, "WAYLAND_SOCKET names descriptor 99, which the program was not given open"},
      {"3", pair[1], "the Wayland compositor at WAYLAND_SOCKET=3 has not answered in 5 seconds"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    xdriver::TProcess program({MIDLINE_PROGRAM},
                              {{"DISPLAY", std::nullopt}, {"WAYLAND_SOCKET", c.Value}}, c.PassFd);
    EXPECT_EQ(program.Wait(), 1);
    const std::string& err = program.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.Said), std::string::npos) << err;
    EXPECT_EQ(err.find("wayland-0"), std::string::npos) << err;
  }
  close(pair[0]), close(pair[1]);
}

// The start-up probe's wait is bounded by one deadline, whatever wakes it. Something that comes
// just as the time is up is read, not left to wake every wait at once (the program is stopped
// while it waits and continued past the deadline, so that the bytes are there when it looks);
// signals that interrupt the wait again and again do not make it wait for ever.
TEST(NotACompositor, TheProbesWaitEndsAtItsDeadlineWhateverWakesIt) {
  using namespace std::chrono_literals;
  {
    SCOPED_TRACE("ReadyPastTheDeadline");
    TFakeCompositor fake(TFakeCompositor::kPartial);
    xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", std::nullopt},
                                                  {"WAYLAND_DISPLAY", TFakeCompositor::kName},
                                                  {"XDG_RUNTIME_DIR", fake.Dir()}});
    ASSERT_TRUE(xdriver::WaitUntil([&] { return fake.Requested(); }));
    kill(program.Pid(), SIGSTOP);
    fake.SendPartial();
    // The program is stopped, so nothing it does can say when its deadline is past: 5 seconds
    // after its request came is past it (it set it before sending), and the half second more
    // covers the fake's sending the bytes, within a few milliseconds.
    std::this_thread::sleep_for(5500ms);
    kill(program.Pid(), SIGCONT);
    EXPECT_EQ(program.Wait(5s), 1) << "the probe does not end once its time is up";
    EXPECT_NE(program.Stderr().find("has not answered in 5 seconds"), std::string::npos)
        << program.Stderr();
  }
  {
    SCOPED_TRACE("InterruptedBySignals");
    TFakeCompositor fake(TFakeCompositor::kMute);
    setenv("WAYLAND_DISPLAY", TFakeCompositor::kName, 1);
    setenv("XDG_RUNTIME_DIR", fake.Dir().c_str(), 1);
    // A handler without SA_RESTART, every 7 ms: each interrupts the wait.
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, nullptr);
    const itimerval every{{0, 7000}, {0, 7000}};
    setitimer(ITIMER_REAL, &every, nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> why;
    std::thread probe([&] { why = wayland::WhyUnreachable(); });
    // The signals go to the probe's thread, which alone leaves them unblocked.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    // Either the probe ends, or it is still waiting well past its 5 s: detached, it is a failure.
    const bool ended = xdriver::WaitUntil([&] { return why.has_value(); }, 15s);
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    if (!ended) {
      probe.detach();
      FAIL() << "the probe waits on past its deadline while signals come";
    }
    probe.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
    EXPECT_NE(why->find("has not answered in 5 seconds"), std::string::npos) << *why;
    unsetenv("WAYLAND_DISPLAY");
  }
}

// Where there is no socket to try, the program finds that without loading a Wayland library: an
// X11 desktop's session has a runtime directory with no Wayland socket in it, and loading the
// libraries there would cost every start. Where a socket is, they are loaded to try it. The
// dynamic loader's own trace tells.
TEST(NoSocket, NoWaylandLibraryIsLoadedToFindThatNoCompositorIsThere) {
  TFakeCompositor hangsUp(TFakeCompositor::kHangsUp);
  struct TCase {
    const char* Name;
    std::string RuntimeDir;
    bool Loads;
  };
  const std::vector<TCase> cases = {{"NoSocket", ::testing::TempDir(), false},
                                    {"ASocket", hangsUp.Dir(), true}};
  xdriver::TServer x;
  xdriver::TDisplay display(x.Name());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()},
                                                  {"WAYLAND_DISPLAY", TFakeCompositor::kName},
                                                  {"XDG_RUNTIME_DIR", c.RuntimeDir},
                                                  {"LD_DEBUG", "files"}});
    const xdriver::TWindow form = display.WaitForWindow("Form1");
    ASSERT_NE(form, 0u) << program.Stderr();
    display.Close(form);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(program.Stderr().find("file=libwayland-client.so.0") != std::string::npos, c.Loads)
        << program.Stderr();
  }
}

// A protocol error from the compositor ends the program with one line that names the interface
// and the object it was on.
TEST(ProtocolError, EndsTheProgramWithOneLineNamingTheInterface) {
  TFakeCompositor fake(TFakeCompositor::kRefusesRegistry);
  xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", std::nullopt},
                                                {"WAYLAND_DISPLAY", TFakeCompositor::kName},
                                                {"XDG_RUNTIME_DIR", fake.Dir()}});
  EXPECT_EQ(program.Wait(), 1);
  const std::string& err = program.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(std::regex_search(
      err,
      std::regex(R"(^midline: Wayland protocol error on wl_registry #\d+ \(code 0: refused\); )")))
      << err;
}

// The program loads the Wayland libraries only to try a compositor and unloads them when none
// answers: on X it maps none of them, however it came to run there. Xlib and Xft it loads only
// to try X: on Wayland, with an X server there too, it maps none of them.
TEST_F(OnSway, EachWindowSystemsLibrariesAreMappedOnlyWhileItRunsOnIt) {
  xdriver::TServer x;
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, {{"DISPLAY", x.Name()}}));
  std::set<std::string> all = kOnlyLibc;
  all.insert(kWaylandLibraries.begin(), kWaylandLibraries.end());
  std::set<std::string> mapped = Mapped(Program->Pid());
  mapped.erase("libffi.so");  // libwayland-client's own affair
  EXPECT_EQ(mapped, all);
  EXPECT_EQ(CloseAndWait(), 0);

  struct TCase {
    const char* Name;
    xdriver::TProcess::TEnvironment Env;
  };
  TFakeCompositor hangsUp(TFakeCompositor::kHangsUp);
  const std::vector<TCase> cases = {
      {"NoWaylandDisplay", {{"WAYLAND_DISPLAY", std::nullopt}}},
      {"NoCompositorThere",
       {{"WAYLAND_DISPLAY", "midline-nowhere"}, {"XDG_RUNTIME_DIR", ::testing::TempDir()}}},
      {"CompositorHangsUp",
       {{"WAYLAND_DISPLAY", TFakeCompositor::kName}, {"XDG_RUNTIME_DIR", hangsUp.Dir()}}},
  };
  xdriver::TDisplay display(x.Name());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    xdriver::TProcess::TEnvironment env = c.Env;
    env.push_back({"DISPLAY", x.Name()});
    xdriver::TProcess program({MIDLINE_PROGRAM}, env);
    const xdriver::TWindow form = display.WaitForWindow("Form1");
    ASSERT_NE(form, 0u) << program.Stderr();
    EXPECT_EQ(Mapped(program.Pid()), kLibcAndX11);
    display.Close(form);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(program.Stderr(), "");
  }
}

// A folder, readable by the program's user, holding a file named Soname that is no library.
std::string BrokenLibrary(const std::string& Soname) {
  std::string dir = ::testing::TempDir() + "midline-libs-XXXXXX";
  if (!mkdtemp(dir.data())) return "";
  std::filesystem::permissions(
      dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
               std::filesystem::perms::others_exec);
  std::ofstream(dir + "/" + Soname) << std::string(200, '#') << "\n";
  return dir;
}

// A Wayland library that cannot be loaded (here a broken libxkbcommon that LD_LIBRARY_PATH puts
// first, as a stray build or a damaged install would) leaves Wayland out: the program runs on X,
// with none of them mapped, and with no X server either one line says why.
TEST_F(OnSway, ALibraryThatCannotBeLoadedLeavesWaylandOutForX) {
  const std::string dir = BrokenLibrary("libxkbcommon.so.0");
  ASSERT_NE(dir, "");
  {
    xdriver::TServer x;
    auto program = Sway.Run({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()}, {"LD_LIBRARY_PATH", dir}});
    xdriver::TDisplay display(x.Name());
    const xdriver::TWindow form = display.WaitForWindow("Form1");
    ASSERT_NE(form, 0u) << program->Stderr();
    EXPECT_TRUE(wldriver::Toplevels(Sway, "Form1").empty());
    EXPECT_EQ(Mapped(program->Pid()), kLibcAndX11);
    display.Close(form);
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(program->Stderr(), "");
  }
  auto program = Sway.Run({MIDLINE_PROGRAM}, {{"LD_LIBRARY_PATH", dir}});
  EXPECT_EQ(program->Wait(), 1);
  const std::string& err = program->Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Wayland needs libxkbcommon.so.0, which cannot be loaded: " + dir +
                     "/libxkbcommon.so.0: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
  std::filesystem::remove_all(dir);
}

// An X11 library that cannot be loaded is one line as well, though an X server is there: the
// program does not connect without Xft to draw its caption.
TEST(NoWindowSystem, AnX11LibraryThatCannotBeLoadedIsOneLineThatNamesIt) {
  const std::string dir = BrokenLibrary("libXft.so.2");
  ASSERT_NE(dir, "");
  xdriver::TServer x;
  xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()},
                                                {"LD_LIBRARY_PATH", dir},
                                                {"WAYLAND_DISPLAY", "midline-nowhere"},
                                                {"XDG_RUNTIME_DIR", ::testing::TempDir()}});
  EXPECT_EQ(program.Wait(), 1);
  const std::string& err = program.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(
      err.find("midline: Cannot open display: X11 needs libXft.so.2, which cannot be loaded: " +
               dir + "/libXft.so.2: "),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("no Wayland compositor answered at midline-nowhere"), std::string::npos)
      << err;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wltest
