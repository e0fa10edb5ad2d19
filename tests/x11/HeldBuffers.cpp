// SPDX-License-Identifier: MIT
// A test-only program built from the same layer as midline, never shipped: each SIGUSR1 it is sent
// draws ten pixels of a row of its form (the nth signal the nth row) and says "drew N", or, where
// the pixel write fails, "failed N: why"; each SIGUSR2 makes that callback throw something that is
// no std::exception, as a loop's client may. It reads the signals through the loop, as the loop's
// other clients read their descriptors, so each draw is committed before the next.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/Unit1.h"
#include "ui/Application.h"
#include "ui/Exception.h"
#include "ui/WindowSystem.h"

namespace {

int gSignals = -1;
int gDrawn = 0;

void Say(const std::string& Line) {
  std::puts(Line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigaddset(&usr1, SIGUSR2);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  gSignals = signalfd(-1, &usr1, SFD_CLOEXEC);
  return RunProgram([] {
    if (gSignals < 0) throw EOutOfResources("Cannot read signals");
    Application->Initialize();
    Application->CreateForm(Form1);
    WindowSystem().WatchReadable(gSignals, [] {
      signalfd_siginfo info{};
      if (read(gSignals, &info, sizeof info) != sizeof info) return;
      if (info.ssi_signo == SIGUSR2) throw 42;
      const int n = ++gDrawn;
      try {
        for (int x = 0; x < 10; ++x) Form1->Canvas()->SetPixel(x, 200 + n, clBlack);
        Say("drew " + std::to_string(n));
      } catch (const std::exception& e) {
        Say("failed " + std::to_string(n) + ": " + e.what());
      }
    });
    WindowSystem().AfterFirstFrame([] { Say("shown"); });
    Application->Run();
  });
}
