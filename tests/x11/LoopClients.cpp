// A test-only program built from the same layer as midline, never shipped: it uses the loop as
// another client of it would. Once its first frame is on the screen it says so and asks to be
// called after the first frame once more, which must come later, from the loop, not at once;
// then it writes a byte into a pipe whose reading end the loop watches; when the byte can be read
// it says so and closes its form. Whatever the window system: "first frame", "later",
// "readable".
#include <unistd.h>

#include <cstdio>

#include "app/Unit1.h"
#include "ui/Application.h"
#include "ui/Exception.h"
#include "ui/WindowSystem.h"

namespace {

int gPipe[2];

void Say(const char* Line) {
  std::puts(Line);
  std::fflush(stdout);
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
        if (write(gPipe[1], "x", 1) != 1) throw EOutOfResources("Cannot write to the pipe");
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
