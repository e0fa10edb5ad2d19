// The pointer's shape from the user's cursor theme: the Xcursor file read whole or refused, the
// theme found through what it inherits, and the shape the program sets shown by a real sway.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wayland/WaylandTest.h"
#include "ui/wayland/Cursors.h"

namespace wltest {
namespace {

using wayland::ReadXcursor;

struct TChunk {
  std::uint32_t Nominal, Width, Height, HotX, HotY, Argb;
};

void Put(std::string& To, std::uint32_t V) {
  for (int i = 0; i < 4; ++i) To += static_cast<char>(V >> (8 * i) & 0xff);
}

// An Xcursor file of one image per chunk, each filled with its colour.
std::string Xcursor(const std::vector<TChunk>& Chunks) {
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

constexpr std::uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff;

TEST(XcursorFile, TakesTheFirstImageOfTheNominalSizeNearestTheOneAskedFor) {
  const std::string file =
      Xcursor({{24, 2, 3, 1, 2, kRed}, {48, 4, 4, 0, 0, kBlue}, {24, 2, 2, 0, 0, kBlue}});
  struct TCase {
    int Size;
    int Width;
    std::uint32_t Argb;
  };
  for (const TCase& c : {TCase{24, 2, kRed}, TCase{30, 2, kRed}, TCase{40, 4, kBlue},
                         TCase{1000, 4, kBlue}, TCase{1, 2, kRed}}) {
    const auto image = ReadXcursor(file, c.Size);
    ASSERT_TRUE(image) << "size " << c.Size;
    EXPECT_EQ(image->Width, c.Width) << "size " << c.Size;
    EXPECT_EQ(image->Pixels.size(), static_cast<std::size_t>(image->Width * image->Height));
    EXPECT_EQ(image->Pixels.front(), c.Argb) << "size " << c.Size;
  }
  const auto red = ReadXcursor(file, 24);
  EXPECT_EQ(red->Height, 3);
  EXPECT_EQ(red->HotX, 1);
  EXPECT_EQ(red->HotY, 2);
}

// Whatever a file holds, it is read whole or not at all: never past its end, never an image
// larger than the file.
TEST(XcursorFile, RefusesWhatIsNotAWholeImage) {
  const std::string good = Xcursor({{24, 4, 4, 0, 0, kRed}});
  std::string badMagic = good, badHeader = good, hugeToc = good, tocPastEnd = good,
              wrongChunk = good, zeroWidth = good, manyRows = good, hugeSide = good,
              hotOutside = good;
  badMagic[0] = 'x';
  badHeader[4] = '\xc8';                         // the table of contents after the file's end
  hugeToc[12] = '\xff', hugeToc[15] = 1;         // more entries than the file holds
  tocPastEnd[16 + 8] = '\xff';                   // the image's position after the file's end
  wrongChunk[28] = 40;                           // an image header of another length
  zeroWidth[28 + 16] = 0;                        // width 0
  manyRows[28 + 20] = 0, manyRows[28 + 21] = 1;  // 256 rows: more pixels than the file holds
  hugeSide[28 + 20] = 0, hugeSide[28 + 22] = 1;  // 65536 rows: beyond any cursor's side
  hotOutside[28 + 24] = 9;                       // the hotspot outside the image
  struct TCase {
    const char* What;
    std::string File;
  };
  const std::vector<TCase> cases = {
      {"empty", ""},
      {"a header alone", good.substr(0, 16)},
      {"cut within the image", good.substr(0, good.size() - 1)},
      {"another magic", badMagic},
      {"a header longer than the file", badHeader},
      {"a table of contents longer than the file", hugeToc},
      {"an image after the end", tocPastEnd},
      {"an image header of another length", wrongChunk},
      {"width 0", zeroWidth},
      {"more rows than the file holds", manyRows},
      {"a side beyond any cursor's", hugeSide},
      {"the hotspot outside", hotOutside},
      {"no image chunk", Xcursor({}).append(std::string(64, '\0'))},
  };
  ASSERT_TRUE(ReadXcursor(good, 24));
  for (const TCase& c : cases) EXPECT_FALSE(ReadXcursor(c.File, 24)) << c.What;
}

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

 private:
  std::string FRoot;
};

TEST(CursorTheme, IsFoundThroughWhatItInheritsAndALoopEndsTheSearch) {
  TThemes themes;
  themes.Inherits("top", "loop, middle");
  themes.Inherits("loop", "top");
  themes.Inherits("middle", "base;other");
  themes.Cursor("base", "left_ptr", Xcursor({{24, 1, 1, 0, 0, kRed}}));
  themes.Cursor("top", "xterm", Xcursor({{24, 1, 1, 0, 0, kRed}}));
  const std::vector<std::string> path = {themes.Root() + "/missing", themes.Root()};
  EXPECT_EQ(wayland::FindCursorFile(path, "top", "left_ptr"),
            themes.Root() + "/base/cursors/left_ptr");
  EXPECT_EQ(wayland::FindCursorFile(path, "top", "xterm"), themes.Root() + "/top/cursors/xterm");
  EXPECT_EQ(wayland::FindCursorFile(path, "loop", "left_ptr"),
            themes.Root() + "/base/cursors/left_ptr");
  EXPECT_EQ(wayland::FindCursorFile(path, "top", "watch"), "");
  EXPECT_EQ(wayland::FindCursorFile(path, "nothing", "left_ptr"), "");
}

// The shape the program sets is the user's theme's, at its hotspot: sway draws it into the
// picture at the pointer.
TEST_F(OnSway, ThePointerOverTheFormTakesTheUsersThemesShapeAtItsHotspot) {
  TThemes themes;
  themes.Inherits("midline-top", "midline-base");
  // 24 is the size asked for; the 48 one would be taken at scale 2.
  themes.Cursor("midline-base", "left_ptr",
                Xcursor({{48, 40, 40, 0, 0, kBlue}, {24, 20, 16, 5, 7, kRed}}));
  ASSERT_NO_FATAL_FAILURE(Start(
      MIDLINE_PROGRAM, {},
      {{"XCURSOR_PATH", themes.Root()}, {"XCURSOR_THEME", "midline-top"}, {"XCURSOR_SIZE", "24"}}));
  ASSERT_EQ(Scale(), 1);
  const int x = 100, y = 300;  // in the client area, away from the button
  Seat.MoveTo(X(x), Y(y));
  const auto shows = [&] {
    const TImage p = Picture();
    for (int row = 0; row < 16; ++row)
      for (int column = 0; column < 20; ++column)
        if (p.At(x - 5 + column, y - 7 + row) != Rgb(255, 0, 0)) return false;
    return p.At(x - 6, y) == kBtnFace && p.At(x + 15, y) == kBtnFace &&
           p.At(x, y - 8) == kBtnFace && p.At(x, y + 9) == kBtnFace;
  };
  EXPECT_TRUE(xdriver::WaitUntil(shows)) << "stderr: " << Program->Stderr();
  Park();
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

}  // namespace
}  // namespace wltest
