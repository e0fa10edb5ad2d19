// The screen reader's side of the accessibility tests.
#include "tests/atspi/ScreenReader.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <utility>

namespace atspitest {
namespace {

using std::chrono::milliseconds;

TReport Parse(const std::string& Text) {
  TReport report;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      report[line.substr(0, eq)] = line.substr(eq + 1);
  return report;
}

std::vector<std::string> ClientArgv(std::vector<std::string> Args) {
  // The system's Python, which alone sees the system's accessibility module.
  Args.insert(Args.begin(), {"/usr/bin/python3", MIDLINE_ATSPI_CLIENT});
  return Args;
}

std::string Extents(const TRect& R) {
  return std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Width) +
         " " + std::to_string(R.Height);
}

}  // namespace

TReport TScreenReader::Ask(std::vector<std::string> Args) const {
  std::unique_ptr<TProcess> client = FBus.Start(ClientArgv(std::move(Args)));
  const std::optional<int> code = client->Wait(milliseconds{30000});
  EXPECT_EQ(code, 0) << client->Stderr();
  return Parse(client->Stdout());
}

std::unique_ptr<TProcess> TScreenReader::Listen(const std::string& Application,
                                                int Focusings) const {
  std::unique_ptr<TProcess> listener =
      FBus.Start(ClientArgv({"listen", Application, std::to_string(Focusings)}));
  const bool ready = xdriver::WaitUntil(
      [&] { return listener->Stdout().find("READY") == 0 || !listener->Running(); });
  EXPECT_TRUE(ready && listener->Stdout().find("READY") == 0) << listener->Stderr();
  return listener;
}

void ExpectTree(const TReport& R, const TPlaces& P, bool HasKeyboard) {
  const std::string active = HasKeyboard ? "active " : "";
  const std::string focused = HasKeyboard ? "focused " : "";
  const TRect form = P.FormOnScreen;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"application.role", kRoleApplication},
      {"application.toolkit", "midline"},
      {"application.version", MIDLINE_VERSION},
      {"application.children", "Form1"},
      {"Form1.role", kRoleFrame},
      {"Form1.parent", "midline"},
      {"Form1.states", active + "enabled resizable sensitive showing visible"},
      {"Form1.screen", Extents(form)},
      {"Form1.window", Extents({0, 0, form.Width, form.Height})},
      {"Form1.children", "Button1"},
      {"Form1/Button1.role", kRolePushButton},
      {"Form1/Button1.parent", "Form1"},
      {"Form1/Button1.index", "0"},
      {"Form1/Button1.states", "enabled focusable " + focused + "sensitive showing visible"},
      {"Form1/Button1.screen", Extents(P.ButtonOnScreen)},
      {"Form1/Button1.window", Extents(P.ButtonInWindow)},
      {"Form1/Button1.actions", "click"},
  };
  for (const auto& [key, value] : expected) {
    const auto it = R.find(key);
    EXPECT_EQ(it == R.end() ? "(not reported)" : it->second, value) << key;
  }
}

namespace {
const std::string kFocused = "event=object:state-changed:focused Button1 " + kRolePushButton + " 1";
}  // namespace

bool HeardFocused(TProcess& Listener, int Times) {
  return xdriver::WaitUntil([&] {
    const std::string& heard = Listener.Stdout();
    int count = 0;
    for (auto at = heard.find(kFocused); at != std::string::npos; at = heard.find(kFocused, at + 1))
      ++count;
    return count >= Times || !Listener.Running();
  });
}

void ExpectAnnounced(TProcess& Listener, bool AwayAndBack) {
  ASSERT_EQ(Listener.Wait(milliseconds{30000}), 0) << Listener.Stderr();
  const std::string heard = Listener.Stdout();
  const std::string activated = "event=window:activate Form1 " + kRoleFrame;
  std::vector<std::string> expected = {activated, kFocused};
  if (AwayAndBack)
    expected.insert(expected.end(),
                    {"event=window:deactivate Form1 " + kRoleFrame,
                     "event=object:state-changed:focused Button1 " + kRolePushButton + " 0",
                     activated, kFocused});
  std::size_t at = 0;
  for (const std::string& event : expected) {
    at = heard.find(event, at);
    if (at == std::string::npos) {
      ADD_FAILURE() << "not heard in order: " << event << "\n" << heard;
      return;
    }
    at += event.size();
  }
}

TSilentSocket::TSilentSocket(const std::string& Path) {
  FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  Path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(FFd, 8) != 0 || chmod(Path.c_str(), 0777) != 0) {
    if (FFd >= 0) close(FFd);
    throw std::runtime_error("cannot listen on " + Path);
  }
}

TSilentSocket::~TSilentSocket() {
  close(FFd);
}

}  // namespace atspitest
