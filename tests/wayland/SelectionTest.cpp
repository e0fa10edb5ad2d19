// Which window system the one Linux program runs on: a reachable compositor first, else X.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/wayland/WaylandTest.h"

namespace wltest {
namespace {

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
  xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", std::nullopt},
                                                {"WAYLAND_DISPLAY", "midline-nowhere"},
                                                {"XDG_RUNTIME_DIR", ::testing::TempDir()}});
  EXPECT_EQ(program.Wait(), 1);
  const std::string& err = program.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
  EXPECT_NE(err.find("no Wayland compositor answered at midline-nowhere"), std::string::npos)
      << err;
}

// A socket where a compositor's would be that takes connections and then, as Behaviour says,
// stays silent, hangs up at once, or sends what no compositor would.
class TFakeCompositor {
 public:
  enum TBehaviour { kMute, kHangsUp, kGarbage };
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

 private:
  void Serve(TBehaviour Behaviour) {
    while (!FStop) {
      pollfd fd{FListener, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (Behaviour == kHangsUp) {
        close(client);
        continue;
      }
      if (Behaviour == kGarbage) {
        const char junk[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
        if (write(client, junk, sizeof junk - 1) < 0) {
          close(client);
          continue;
        }
      }
      FClients.push_back(client);
    }
  }

  std::string FDir = ::testing::TempDir() + "midline-fake-" + std::to_string(getpid());
  int FListener = -1;
  std::vector<int> FClients;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Something that takes the connection but never acts as a compositor must not hang start-up: it
// counts as no compositor, so the program takes the X server when there is one, and otherwise
// says in one line what each did.
TEST(NotACompositor, CountsAsNoneSoXIsTakenOrOneLineSaysWhy) {
  struct TCase {
    const char* Name;
    TFakeCompositor::TBehaviour Behaviour;
    const char* Said;
  };
  const std::vector<TCase> cases = {
      {"Mute", TFakeCompositor::kMute, "has not answered in 5 seconds"},
      {"HangsUp", TFakeCompositor::kHangsUp, "closed the connection"},
      // What it sends reads as the start of a message too long to come: it never answers.
      {"SendsGarbage", TFakeCompositor::kGarbage, "has not answered in 5 seconds"},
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
      EXPECT_NE(err.find(std::string("the Wayland compositor at ") + TFakeCompositor::kName + " " +
                         c.Said),
                std::string::npos)
          << err;
      EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
    }
    xdriver::TServer x;
    xdriver::TProcess program({MIDLINE_PROGRAM}, {{"DISPLAY", x.Name()},
                                                  {"WAYLAND_DISPLAY", TFakeCompositor::kName},
                                                  {"XDG_RUNTIME_DIR", fake.Dir()}});
    xdriver::TDisplay display(x.Name());
    EXPECT_NE(display.WaitForWindow("Form1"), 0u) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");
  }
}

}  // namespace
}  // namespace wltest
