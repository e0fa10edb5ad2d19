// The shared part of the X11 end-to-end tests.
#include "tests/x11/X11Test.h"

#include <algorithm>
#include <sstream>

namespace x11test {

std::string Differences(const TImage& Picture, const TPixels& Black, const std::vector<TRect>& Skip,
                        std::uint32_t Face) {
  std::vector<bool> black(Picture.Pixels.size());
  for (const auto& [x, y] : Black)
    if (x >= 0 && y >= 0 && x < Picture.Width && y < Picture.Height)
      black[static_cast<std::size_t>(y * Picture.Width + x)] = true;
  std::ostringstream out;
  int wrong = 0;
  for (int y = 0; y < Picture.Height; ++y)
    for (int x = 0; x < Picture.Width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * Picture.Width + x);
      const std::uint32_t want = black[i] ? kBlack : Face;
      if (Picture.Pixels[i] == want) continue;
      if (std::any_of(Skip.begin(), Skip.end(), [&](const TRect& r) { return r.Contains(x, y); }))
        continue;
      if (++wrong <= 5)
        out << "(" << x << ", " << y << ") is #" << std::hex << Picture.Pixels[i] << std::dec
            << "; ";
    }
  if (wrong) out << wrong << " pixels differ";
  if (Picture.Width == 0) out << "no picture";
  return out.str();
}

void OnXvfb::Start(const std::string& Path, std::vector<std::string> Args,
                   const xdriver::TProcess::TEnvironment& Env) {
  Args.insert(Args.begin(), Path);
  xdriver::TProcess::TEnvironment env{{"DISPLAY", Server.Name()}};
  env.insert(env.end(), Env.begin(), Env.end());
  Program = std::make_unique<xdriver::TProcess>(Args, env);
  Form = Display.WaitForWindow("Form1");
  ASSERT_NE(Form, 0u) << "no window Form1; stderr: " << Program->Stderr();
  Button = Display.FindChild(Form, "Button1");
  ASSERT_NE(Button, 0u) << "Form1 has no child Button1";
  // The button paints on its first Expose; wait for that too.
  ASSERT_TRUE(xdriver::WaitUntil([&] { return Display.Grab(Button).At(0, 0) != kBtnFace; }));
}

int OnXvfb::CloseAndWait() {
  Display.Close(Form);
  return Program->Wait().value_or(-1);
}

}  // namespace x11test
