// SPDX-License-Identifier: MIT
// midline's own start-up, step by step: the program's main with a clock between the steps. It
// prints one "phase: NAME MS" line per step on stdout once the window is shown, then runs as
// the program does until the window is closed. fontconfig's set-up (reading its configuration
// and caches) is done first on its own, so that it is not counted in the font it serves.
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cstdio>

#include "app/Unit1.h"
#include "ui/Application.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point gLast;

void Phase(const char* Name) {
  const auto now = Clock::now();
  std::printf("phase: %s %.3f\n", Name,
              std::chrono::duration<double, std::milli>(now - gLast).count());
  gLast = now;
}

}  // namespace

int main() {
  gLast = Clock::now();
  return RunProgram([] {
    Phase("application object");
    FcInit();
    Phase("fontconfig set-up");
    Application->Initialize();
    Phase("load Xlib and Xft, connect, atoms, font check");
    Application->CreateForm(Form1);
    Phase("layout, icon, windows, form font");
    Form1->Show();
    Phase("map");
    std::fflush(stdout);
    Application->Run();
  });
}
