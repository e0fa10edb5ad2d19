// SPDX-License-Identifier: MIT
// A test-only program built from the same layer as midline, never shipped. Its button's first
// press draws half the line and then fails; every later press draws the whole line. Given the
// argument "startup", it fails during start-up instead, after connecting; given "caption" and
// any bytes, the form has them for its caption.
#include <string>

#include "app/Unit1.h"
#include "plot/MidpointLine.h"
#include "ui/Application.h"
#include "ui/Exception.h"

namespace {

bool gFailStartUp = false;
const char* gCaption = nullptr;
int gPresses = 0;

void FailFirstPress(TObject* Sender) {
  if (gPresses++ == 0) {
    DrawMidpointLine(0, 0, 170, 130);
    throw EInvalidOperation("The first press fails on purpose, half-way through the line");
  }
  Form1->Button1Click(Sender);
}

}  // namespace

int main(int argc, char** argv) {
  gFailStartUp = argc > 1 && std::string(argv[1]) == "startup";
  if (argc > 2 && std::string(argv[1]) == "caption") gCaption = argv[2];
  return RunProgram([] {
    Application->Initialize();
    if (gFailStartUp) {
      TForm* unstored = nullptr;  // a plain form has no stored layout
      Application->CreateForm(unstored);
    }
    Application->CreateForm(Form1);
    Form1->Button1->OnClick = FailFirstPress;
    if (gCaption) {
      // A window has its caption from its creation: the form's are made again with it.
      Form1->Button1->DestroyHandle();
      Form1->DestroyHandle();
      Form1->Caption = gCaption;
      Form1->CreateHandle();
    }
    Application->Run();
  });
}
