// SPDX-License-Identifier: MIT
// What the program paints itself, compared pixel for pixel with stored pictures: the push button
// raised with its focus rectangle, the button held down, and the message box of a failing press.
// The pictures are binary PPM files in pictures/; with MIDLINE_SAVE_PICTURES=DIR set, the test
// writes what it sees into DIR instead of comparing, so that a deliberate change of look can be
// stored after a person has looked at it.
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "tests/x11/X11Test.h"

namespace x11test {
namespace {

using xdriver::TWindow;

constexpr const char* kFailingTitle = "Failingform";

std::optional<TImage> ReadPpm(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  if (!(in >> magic >> width >> height >> max) || magic != "P6" || max != 255 || width <= 0 ||
      height <= 0 || width > 4096 || height > 4096)
    return std::nullopt;
  in.get();  // the one blank after the header
  TImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return std::nullopt;
    image.Pixels.push_back(Rgb(rgb[0], rgb[1], rgb[2]));
  }
  return image;
}

void WritePpm(const std::string& Path, const TImage& Image) {
  std::ofstream out(Path, std::ios::binary);
  out << "P6\n" << Image.Width << ' ' << Image.Height << "\n255\n";
  for (std::uint32_t p : Image.Pixels)
    out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
}

std::string Compare(const TImage& Got, const TImage& Want) {
  if (Got.Width != Want.Width || Got.Height != Want.Height) {
    std::ostringstream out;
    out << "size " << Got.Width << " x " << Got.Height << ", stored " << Want.Width << " x "
        << Want.Height;
    return out.str();
  }
  std::ostringstream out;
  int wrong = 0;
  for (int y = 0; y < Got.Height; ++y)
    for (int x = 0; x < Got.Width; ++x)
      if (Got.At(x, y) != Want.At(x, y) && ++wrong <= 5)
        out << "(" << x << ", " << y << ") is #" << std::hex << Got.At(x, y) << ", stored #"
            << Want.At(x, y) << std::dec << "; ";
  if (wrong) out << wrong << " pixels differ";
  return out.str();
}

struct TCase {
  const char* Name;  // the picture's file is Name.ppm
  const char* Program;
  // Brings the program to the picture and returns the window to grab.
  std::function<TWindow(OnXvfb&)> Show;
  // Holds once the picture is complete (while saving, when there is nothing to compare with).
  std::function<bool(const TImage&)> Complete;
  bool Held = false;  // the pointer button is down once shown
};

TEST_F(OnXvfb, WhatTheProgramPaintsItselfLooksAsStored) {
  const std::vector<TCase> cases = {
      {"button", MIDLINE_PROGRAM, [](OnXvfb& t) { return t.Button; },
       [](const TImage& I) { return I.At(0, 0) == Rgb(255, 255, 255) && I.At(3, 3) == kBlack; }},
      {"button-down", MIDLINE_PROGRAM,
       [](OnXvfb& t) {
         t.Display.MoveTo(t.Button, 37, 12);
         t.Display.Press();
         return t.Button;
       },
       [](const TImage& I) { return I.At(0, 0) == Rgb(160, 160, 160) && I.At(3, 3) == kBlack; },
       true},
      {"error-box", MIDLINE_FAILING_FORM,
       [](OnXvfb& t) {
         t.Display.Click(t.Button);
         return t.Display.WaitForWindow(kFailingTitle);
       },
       [](const TImage& I) { return std::count(I.Pixels.begin(), I.Pixels.end(), kBlack) > 100; }},
  };
  const char* saveTo = std::getenv("MIDLINE_SAVE_PICTURES");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NO_FATAL_FAILURE(Start(c.Program));
    const TWindow w = c.Show(*this);
    ASSERT_NE(w, 0u);
    ASSERT_NO_FATAL_FAILURE(Sync());
    const std::string stored = std::string(MIDLINE_PICTURES) + "/" + c.Name + ".ppm";
    if (saveTo) {
      TImage last;
      // Complete, and the same on two grabs in a row: nothing is still being painted.
      ASSERT_TRUE(xdriver::WaitUntil([&] {
        TImage now = Display.Grab(w);
        const bool done = c.Complete(now) && now == last;
        last = std::move(now);
        return done;
      }));
      WritePpm(std::string(saveTo) + "/" + c.Name + ".ppm", last);
    } else {
      const std::optional<TImage> want = ReadPpm(stored);
      ASSERT_TRUE(want) << "cannot read " << stored;
      TImage got;
      xdriver::WaitUntil([&] { return (got = Display.Grab(w)) == *want; },
                         std::chrono::milliseconds{3000});
      EXPECT_EQ(Compare(got, *want), "") << "against " << stored;
    }
    if (c.Held) Display.Release();
    Program->Kill();
    Program->Wait();
  }
}

}  // namespace
}  // namespace x11test
