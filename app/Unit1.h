// SPDX-License-Identifier: MIT
// Unit1: the main form.
#pragma once

#include "ui/Button.h"
#include "ui/Form.h"

class TForm1 : public TForm {
 public:
  using TForm::TForm;

  TButton* Button1 = nullptr;
  void Button1Click(TObject* Sender);

  const TFormClass* ClassInfo() const override;
};

// The one main form; set while the application creates it, owned by the application.
extern TForm1* Form1;
