// SPDX-License-Identifier: MIT
// Unit1: the main form and its click handler.
#include "app/Unit1.h"

#include "plot/MidpointLine.h"
#include "ui/Published.h"

TForm1* Form1 = nullptr;

// What the stored layout TFORM1 may name.
const TFormClass* TForm1::ClassInfo() const {
  static const TFormClass info{
      "TForm1",
      {PublishedField("Button1", "TButton", &TForm1::Button1)},
      {PublishedMethod("Button1Click", &TForm1::Button1Click)},
  };
  return &info;
}

void TForm1::Button1Click(TObject*) {
  DrawMidpointLine(0, 0, 340, 260);
}
