// SPDX-License-Identifier: MIT
// A test-only program built from the same layer as midline, never shipped: every press of its
// button draws the line and then fails, with the press's number in the message.
#include <string>

#include "app/Unit1.h"
#include "plot/MidpointLine.h"
#include "ui/Application.h"
#include "ui/Exception.h"

namespace {

int gPresses = 0;

void DrawThenFail(TObject*) {
  DrawMidpointLine(0, 0, 340, 260);
  throw EInvalidOperation("Press " + std::to_string(++gPresses) + " fails on purpose");
}

}  // namespace

int main() {
  return RunProgram([] {
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Button1->OnClick = DrawThenFail;
    Application->Run();
  });
}
