// SPDX-License-Identifier: MIT
// The proxy: one thread that polls the listener and every connection's two ends.
#include "tools/xdrive/Proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace xdriver {
namespace {

constexpr std::size_t kMostDescriptors = 28;  // libwayland's own bound for one message

std::uint32_t Word(const std::string& B, std::size_t At) {
  std::uint32_t w = 0;
  std::memcpy(&w, B.data() + At, 4);
  return w;  // the client's byte order, which here is the machine's
}

// The length of the message at the start of B, or 0 while it has not all come.
std::size_t MessageLength(TProxy::TProtocol Protocol, const std::string& B, bool First) {
  std::size_t length = 0;
  if (Protocol == TProxy::Wayland) {
    if (B.size() < 8) return 0;
    length = std::max<std::size_t>(Word(B, 4) >> 16, 8);
  } else if (First) {
    // The set-up answer: 8 bytes, then as many 4-byte units as bytes 6-7 say.
    if (B.size() < 8) return 0;
    std::uint16_t units = 0;
    std::memcpy(&units, B.data() + 6, 2);
    length = 8 + 4 * std::size_t{units};
  } else {
    if (B.size() < 32) return 0;
    const int type = static_cast<unsigned char>(B[0]) & 0x7F;
    // A reply and a generic event say how many 4-byte units follow their first 32 bytes.
    length = type == 1 || type == 35 ? 32 + 4 * std::size_t{Word(B, 4)} : 32;
  }
  return B.size() >= length ? length : 0;
}

// Reads what is there with the descriptors that came along; false at end of stream.
bool Receive(int Fd, std::string& Into, std::vector<int>& Fds) {
  char data[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
  iovec io{data, sizeof data};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(Fd, &message, MSG_CMSG_CLOEXEC);
  if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
      Fds.insert(Fds.end(), fds, fds + count);
    }
  Into.append(data, static_cast<std::size_t>(n));
  return true;
}

// Sends all of Data, the descriptors with its first part; closes them after. False if the peer
// is gone.
bool Send(int Fd, const std::string& Data, std::vector<int>& Fds) {
  std::size_t sent = 0;
  bool ok = true;
  while (ok && (sent < Data.size() || !Fds.empty())) {
    iovec io{const_cast<char*>(Data.data() + sent), Data.size() - sent};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const std::size_t count = std::min(Fds.size(), kMostDescriptors);
    if (count > 0 && io.iov_len > 0) {
      message.msg_control = control;
      message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
      cmsghdr* c = CMSG_FIRSTHDR(&message);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * count);
      std::memcpy(CMSG_DATA(c), Fds.data(), sizeof(int) * count);
    }
    if (io.iov_len == 0) break;  // descriptors with no bytes to go along cannot be sent
    const ssize_t n = sendmsg(Fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    if (message.msg_control) {
      for (std::size_t i = 0; i < count; ++i) close(Fds[i]);
      Fds.erase(Fds.begin(), Fds.begin() + static_cast<std::ptrdiff_t>(count));
    }
    sent += static_cast<std::size_t>(n);
  }
  for (int fd : Fds) close(fd);
  Fds.clear();
  return ok;
}

// Connects Fd to the socket at Path; "@" first names one in the abstract namespace.
bool Connect(int Fd, const std::string& Path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(Path.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path, Path.data(), length);
  socklen_t size = sizeof address;
  if (Path.starts_with('@')) {
    address.sun_path[0] = '\0';
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  }
  return connect(Fd, reinterpret_cast<sockaddr*>(&address), size) == 0;
}

struct TConnection {
  int Client = -1, Server = -1;
  std::string FromServer;      // what has come of a message not yet passed on
  std::vector<int> ServerFds;  // descriptors that came with it
  std::size_t Passed = 0;
  bool Open = true;
  ~TConnection() {
    for (int fd : ServerFds) close(fd);
    close(Client);
    close(Server);
  }
};

}  // namespace

TProxy::TProxy(TProtocol Protocol, std::string Server, std::optional<std::size_t> Limit,
               const std::string& Listen)
    : FProtocol(Protocol), FServer(std::move(Server)), FLimit(Limit) {
  if (Protocol == X11) {
    for (int n = 100; n < 400 && FListener < 0; ++n) {
      FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(FListener, 8) == 0) {
        FAddress = "127.0.0.1:" + std::to_string(n);
      } else {
        close(FListener);
        FListener = -1;
      }
    }
  } else {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (Listen.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, Listen.c_str(), Listen.size() + 1);
    unlink(Listen.c_str());
    FListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(FListener, 8) != 0) {
      close(FListener);
      FListener = -1;
    } else {
      chmod(Listen.c_str(), 0777);
      FAddress = FPath = Listen;
    }
  }
  if (FListener < 0)
    throw std::runtime_error("the proxy cannot listen: " + std::string(strerror(errno)));
  FThread = std::thread([this] { Run(); });
}

TProxy::~TProxy() {
  FStop = true;
  FThread.join();
  close(FListener);
  if (!FPath.empty()) unlink(FPath.c_str());
}

void TProxy::Run() {
  std::vector<std::unique_ptr<TConnection>> connections;
  while (!FStop) {
    std::vector<pollfd> fds{{FListener, POLLIN, 0}};
    for (const auto& c : connections) {
      fds.push_back({c->Client, POLLIN, 0});
      fds.push_back({c->Server, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      auto c = std::make_unique<TConnection>();
      c->Client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      c->Server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (c->Client >= 0 && Connect(c->Server, FServer)) connections.push_back(std::move(c));
    }
    for (std::size_t i = 0; i + 1 < fds.size(); i += 2) {
      TConnection& c = *connections[i / 2];
      const short fromClient = fds[i + 1].revents, fromServer = fds[i + 2].revents;
      if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
        std::string data;
        std::vector<int> passed;
        c.Open = Receive(c.Client, data, passed) && Send(c.Server, data, passed);
      }
      if (c.Open && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
        c.Open = Receive(c.Server, c.FromServer, c.ServerFds);
        std::string out;
        while (!FLimit || c.Passed < *FLimit) {
          const std::size_t length = MessageLength(FProtocol, c.FromServer, c.Passed == 0);
          if (length == 0) break;
          out.append(c.FromServer, 0, length);
          c.FromServer.erase(0, length);
          ++c.Passed;
          ++FPassed;
        }
        if (!out.empty() && !Send(c.Client, out, c.ServerFds)) c.Open = false;
        // Silent from here on: what comes is dropped, and so are the descriptors with it.
        if (FLimit && c.Passed >= *FLimit) {
          c.FromServer.clear();
          for (int fd : std::exchange(c.ServerFds, {})) close(fd);
        }
      }
    }
    std::erase_if(connections, [](const auto& c) { return !c->Open; });
  }
}

}  // namespace xdriver
