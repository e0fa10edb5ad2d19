// SPDX-License-Identifier: MIT
// The program entry: initialise, create the main form, run until it is closed.
#include "app/Unit1.h"
#include "ui/Application.h"

int main() {
  return RunProgram([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
