// SPDX-License-Identifier: MIT
// A test-only program built from the same layer as midline, never shipped: it uses the loop as
// another client of it would. Once its first frame is on the screen it says so and asks to be
// called after the first frame once more, which must come later, from the loop, not at once.
// From there it posts two callbacks; the first posts a third, which comes after the second. The
// third fills a pipe and watches its writing end for room, and its reading end for nothing but a
// deadline; at the deadline the reading end is drained, which makes the room; with the room a
// byte goes into a second pipe whose reading end the loop watches; when the byte can be read it
// says so and closes its form. Whatever the window system: "first frame", "later", "posted 1" to
// "posted 3", "deadline", "room to write", "readable".
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "app/Unit1.h"
#include "ui/Application.h"
#include "ui/Exception.h"
#include "ui/WindowSystem.h"

namespace {

using TWaitFor = TWindowSystem::TWaitFor;

int gPipe[2];
int gFull[2];

void Say(const char* Line) {
  std::puts(Line);
  std::fflush(stdout);
}

void WatchTheFullPipe() {
  if (pipe2(gFull, O_NONBLOCK) != 0) throw EOutOfResources("Cannot make a pipe");
  static const char kBytes[4096] = {};
  while (write(gFull[1], kBytes, sizeof kBytes) > 0) {
  }
  if (errno != EAGAIN) throw EOutOfResources("Cannot fill the pipe");
  WindowSystem().Watch(
      gFull[1], [] { return TWaitFor{.Readable = false, .Writable = true}; },
      [] {
        if (write(gFull[1], "x", 1) != 1) throw EOutOfResources("No room in the pipe");
        Say("room to write");
        WindowSystem().Unwatch(gFull[1]);
        if (write(gPipe[1], "x", 1) != 1) throw EOutOfResources("Cannot write to the pipe");
      });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  WindowSystem().Watch(
      gFull[0], [deadline] { return TWaitFor{.Readable = false, .Deadline = deadline}; },
      [] {
        Say("deadline");
        WindowSystem().Unwatch(gFull[0]);
        char bytes[4096];
        while (read(gFull[0], bytes, sizeof bytes) > 0) {
        }
      });
}

}  // namespace

int main() {
  return RunProgram([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    if (pipe(gPipe) != 0) throw EOutOfResources("Cannot make a pipe");
    WindowSystem().AfterFirstFrame([] {
      WindowSystem().AfterFirstFrame([] {
        Say("later");
        WindowSystem().Post([] {
          Say("posted 1");
          WindowSystem().Post([] {
            Say("posted 3");
            WatchTheFullPipe();
          });
        });
        WindowSystem().Post([] { Say("posted 2"); });
      });
      Say(Form1->Visible() ? "first frame" : "first frame, but the form is not shown");
    });
    const bool watched = WindowSystem().WatchReadable(gPipe[0], [] {
      char c = 0;
      if (read(gPipe[0], &c, 1) != 1) throw EOutOfResources("Cannot read the pipe");
      Say("readable");
      WindowSystem().Unwatch(gPipe[0]);
      Form1->Close();
    });
    if (!watched) throw EInvalidOperation("The window system cannot watch a descriptor");
    Application->Run();
  });
}
