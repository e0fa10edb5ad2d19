// SPDX-License-Identifier: MIT
// Cursor themes made for a test: Xcursor files written as the format lays them out, in theme
// folders under a fresh folder the program's user may read.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wayland/WaylandTest.h"

namespace wltest {

struct TChunk {
  std::uint32_t Nominal, Width, Height, HotX, HotY, Argb;
};

inline void Put(std::string& To, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) To += static_cast<char>(V >> (8 * i) & 0xff);
}

// An Xcursor file of one image per chunk, each filled with its colour.
inline std::string Xcursor(const std::vector<TChunk>& Chunks) {
  std::string file = "Xcur";
  Put(file, 16), Put(file, 0x10000), Put(file, static_cast<std::uint32_t>(Chunks.size()));
  std::uint32_t position = 16 + 12 * static_cast<std::uint32_t>(Chunks.size());
  for (const TChunk& c : Chunks) {
    Put(file, 0xfffd0002), Put(file, c.Nominal), Put(file, position);
    position += 36 + 4 * c.Width * c.Height;
  }
  for (const TChunk& c : Chunks) {
    for (std::uint32_t v : {36u, 0xfffd0002u, c.Nominal, 1u, c.Width, c.Height, c.HotX, c.HotY, 0u})
      Put(file, v);
    for (std::uint32_t i = 0; i < c.Width * c.Height; ++i) Put(file, c.Argb);
  }
  return file;
}

inline constexpr std::uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff;

// A theme folder tree under a fresh folder everyone may read (the program runs as the test user).
class TThemes {
 public:
  TThemes() {
    char name[] = "/tmp/midline-cursors-XXXXXX";
    FRoot = mkdtemp(name);
    chmod(FRoot.c_str(), 0755);
  }
  ~TThemes() { std::filesystem::remove_all(FRoot); }
  void Inherits(const std::string& Theme, const std::string& Parents) {
    std::filesystem::create_directories(FRoot + "/" + Theme);
    std::ofstream(FRoot + "/" + Theme + "/index.theme")
        << "[Icon Theme]\nName=" << Theme << "\nInherits = " << Parents << "\n";
  }
  void Cursor(const std::string& Theme, const std::string& Name, const std::string& File) {
    std::filesystem::create_directories(FRoot + "/" + Theme + "/cursors");
    std::ofstream(FRoot + "/" + Theme + "/cursors/" + Name, std::ios::binary) << File;
  }
  const std::string& Root() const { return FRoot; }

  // "midline-top", which has no shapes of its own and inherits "midline-base", whose left_ptr
  // is 20 x 16 red pixels with its hotspot at (5, 7) at the size asked for (24), and 40 x 40
  // blue ones at 48; and the program's environment to take it.
  TProcess::TEnvironment TestTheme() {
    Inherits("midline-top", "midline-base");
    Cursor("midline-base", "left_ptr",
           Xcursor({{48, 40, 40, 0, 0, kBlue}, {24, 20, 16, 5, 7, kRed}}));
    return {{"XCURSOR_PATH", FRoot}, {"XCURSOR_THEME", "midline-top"}, {"XCURSOR_SIZE", "24"}};
  }

 private:
  std::string FRoot;
};

// Where the tests put the pointer in the client area (away from the button), and whether the
// client area's Picture there shows the test theme's left_ptr at its hotspot, and only it.
inline constexpr int kShapeX = 100, kShapeY = 300;
inline bool ShowsTestShape(const TImage& P) {
  const int x = kShapeX, y = kShapeY;
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 20; ++column)
      if (P.At(x - 5 + column, y - 7 + row) != Rgb(255, 0, 0)) return false;
  return P.At(x - 6, y) == kBtnFace && P.At(x + 15, y) == kBtnFace && P.At(x, y - 8) == kBtnFace &&
         P.At(x, y + 9) == kBtnFace;
}

}  // namespace wltest
