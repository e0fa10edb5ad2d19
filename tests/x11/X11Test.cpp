// SPDX-License-Identifier: MIT
// The shared part of the X11 end-to-end tests.
#include "tests/x11/X11Test.h"

#include <algorithm>
#include <sstream>

namespace x11test {

std::string Differences(const TImage& Picture, const TPixels& Black, const std::vector<TRect>& Skip,
                        std::uint32_t Face) {
  return PictureDifferences(Picture, Black, Skip, Face);
}

void OnXvfb::Start(const std::string& Path, std::vector<std::string> Args,
                   const xdriver::TProcess::TEnvironment& Env) {
  // TProcess runs argv[0], so the path has to stand before the caller's own arguments.
  Args.insert(Args.begin(), Path);
  xdriver::TProcess::TEnvironment env{{"DISPLAY", Server.Name()}};
  env.insert(env.end(), Env.begin(), Env.end());
  Program = std::make_unique<xdriver::TProcess>(Args, env);
  // The ASSERT checks below leave only Start itself, with Form or Button possibly still 0, so a
  // caller has to test for a fatal failure before going on.
  Form = Display.WaitForWindow("Form1", Patience);
  ASSERT_NE(Form, 0u) << "no window Form1; stderr: " << Program->Stderr();
  Button = Display.FindChild(Form, "Button1");
  ASSERT_NE(Button, 0u) << "Form1 has no child Button1";
  // The button paints on its first Expose; wait for that too.
  ASSERT_TRUE(
      xdriver::WaitUntil([&] { return Display.Grab(Button).At(0, 0) != kBtnFace; }, Patience));
}

// The close message goes straight to the form, so no window manager is needed. A death by signal
// comes back as 128 plus the signal, and -1 means the wait ran out.
int OnXvfb::CloseAndWait() {
  Display.Close(Form);
  return Program->Wait().value_or(-1);
}

}  // namespace x11test
