// SPDX-License-Identifier: MIT
// Posted: the Win32 loop's posted callbacks, through the same layer as midline. It posts two
// callbacks; the first posts a third, which comes after the second and closes the form. Prints
// "posted 1", "posted 2", "posted 3", one a line.
#include <cstdio>

#include "app/Unit1.h"
#include "ui/Application.h"
#include "ui/WindowSystem.h"

namespace {

void Say(const char* Line) {
  std::puts(Line);
  std::fflush(stdout);
}

}  // namespace

int main() {
  return RunProgram([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    WindowSystem().Post([] {
      Say("posted 1");
      WindowSystem().Post([] {
        Say("posted 3");
        Form1->Close();
      });
    });
    WindowSystem().Post([] { Say("posted 2"); });
    Application->Run();
  });
}
