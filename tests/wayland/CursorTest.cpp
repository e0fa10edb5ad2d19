// SPDX-License-Identifier: MIT
// The pointer's shape from the user's cursor theme: the Xcursor file read whole or refused, the
// theme found through what it inherits, and the shape the program sets shown by a real sway.
#include <string>
#include <vector>

#include "tests/wayland/CursorThemes.h"
#include "tests/wayland/WaylandTest.h"
#include "ui/wayland/Cursors.h"

namespace wltest {
namespace {

using wayland::ReadXcursor;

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
  ASSERT_NO_FATAL_FAILURE(Start(MIDLINE_PROGRAM, {}, themes.TestTheme()));
  ASSERT_EQ(Scale(), 1);
  Seat.MoveTo(X(kShapeX), Y(kShapeY));
  EXPECT_TRUE(xdriver::WaitUntil([&] { return ShowsTestShape(Picture()); }))
      << "stderr: " << Program->Stderr();
  Park();
  EXPECT_EQ(CloseAndWait(), 0) << Program->Stderr();
}

}  // namespace
}  // namespace wltest
