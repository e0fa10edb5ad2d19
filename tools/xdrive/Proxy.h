// SPDX-License-Identifier: MIT
// A stand-in between a real server and the programs that connect to it: what a program sends
// reaches the server, and what the server sends back reaches the program up to a number of whole
// messages, after which the program hears nothing more, as from a server that stops answering
// at that point (stopped, stuck, or waiting on something of its own).
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

namespace xdriver {

class TProxy {
 public:
  // How the server's stream divides into messages: X11's set-up answer, then its replies,
  // errors and events; Wayland's events.
  enum TProtocol { X11, Wayland };

  // Forwards each connection to the unix socket at Server ("@" first for one in the abstract
  // namespace, as an X server has besides its file, which a server starting beside it may
  // remove), passing at most Limit of the server's
  // messages to each (all of them without a limit). An X11 proxy listens on the first free TCP
  // display of 127.0.0.1 from 100; a Wayland one at the socket path Listen, which any user may
  // connect to. Throws when it cannot listen.
  TProxy(TProtocol Protocol, std::string Server, std::optional<std::size_t> Limit,
         const std::string& Listen = "");
  ~TProxy();
  TProxy(const TProxy&) = delete;
  TProxy& operator=(const TProxy&) = delete;

  // What a program names to connect: "127.0.0.1:N" for DISPLAY, or the socket's path for
  // WAYLAND_DISPLAY.
  const std::string& Address() const { return FAddress; }
  // The server's messages passed on so far, over all connections.
  std::size_t Passed() const { return FPassed; }

 private:
  void Run();

  TProtocol FProtocol;
  std::string FServer, FAddress, FPath;
  std::optional<std::size_t> FLimit;
  int FListener = -1;
  std::atomic<std::size_t> FPassed{0};
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace xdriver
