// SPDX-License-Identifier: MIT
// The line plotter: the exact, ordered pixel writes it makes through the main form's canvas.
#include <climits>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "HeadlessApp.h"
#include "plot/MidpointLine.h"
#include "ui/Exception.h"

namespace {

class Plotter : public HeadlessApp {};

TEST_F(Plotter, ButtonSegmentWritesTheLineInOrder) {
  DrawMidpointLine(0, 0, 340, 260);
  const std::vector<TPoint> writes = WrittenPoints();
  ASSERT_EQ(writes.size(), 680u);

  for (const TWrite& w : FormWindow().Writes) EXPECT_EQ(w.Color, 0u) << "every write is black";

  const std::vector<TPoint> head(writes.begin(), writes.begin() + 10);
  const std::vector<TPoint> tail(writes.end() - 5, writes.end());
  EXPECT_EQ(head,
            (std::vector<TPoint>{
                {0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {3, 3}, {3, 3}, {4, 3}, {4, 3}, {5, 4}}));
  EXPECT_EQ(tail,
            (std::vector<TPoint>{{338, 258}, {338, 258}, {339, 259}, {339, 259}, {340, 260}}));

  // One pixel per column, y never decreasing, no gaps between successive writes.
  std::vector<int> columnY(341, -1);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    auto [x, y] = writes[i];
    ASSERT_TRUE(x >= 0 && x <= 340) << x;
    EXPECT_TRUE(columnY[x] == -1 || columnY[x] == y) << "column " << x << " has two pixels";
    columnY[x] = y;
    if (i > 0) {
      EXPECT_LE(std::abs(x - writes[i - 1].first), 1);
      EXPECT_GE(y, writes[i - 1].second);
      EXPECT_LE(y - writes[i - 1].second, 1);
    }
  }
  EXPECT_EQ(std::set<TPoint>(writes.begin(), writes.end()).size(), 341u);

  // Against the exact line y = 13x/17: the nearest pixel differs in 112 columns, and the farthest
  // chosen pixel is 18/17 of a pixel off.
  int differing = 0, worst = 0;
  for (int x = 0; x <= 340; ++x) {
    const int nearest = (26 * x + 17) / 34;  // round(13x / 17); no ties since 17 is odd
    differing += columnY[x] != nearest;
    worst = std::max(worst, std::abs(17 * columnY[x] - 13 * x));
  }
  EXPECT_EQ(differing, 112);
  EXPECT_EQ(worst, 18);
}

struct TSegmentCase {
  std::string Name;
  int X1, Y1, X2, Y2;
  std::vector<TPoint> Writes;
};

void PrintTo(const TSegmentCase& c, std::ostream* os) {
  *os << c.Name;
}

constexpr int kMax = INT_MAX;
constexpr int kMin = INT_MIN;

const std::vector<TSegmentCase> kSegments = {
    {"IdenticalEnds", 7, -3, 7, -3, {{7, -3}, {7, -3}}},
    {"OneApartOnBothAxes", 0, 0, 1, 1, {{0, 0}, {1, 1}}},
    {"TwoApartOnX", 0, 0, 2, 0, {{0, 0}, {1, 0}, {1, 0}, {2, 0}}},
    {"ThreeByOne", 0, 0, 3, 1, {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 1}}},
    {"Backwards",
     5,
     5,
     0,
     0,
     {{5, 5}, {4, 4}, {4, 4}, {3, 3}, {3, 3}, {2, 2}, {2, 2}, {1, 1}, {1, 1}, {0, 0}}},
    {"OddNegativeSumsTruncateTowardZero", -4, -4, -3, -2, {{-4, -4}, {-3, -3}, {-3, -3}, {-3, -2}}},
    {"VerticalOnly", 0, 0, 0, 2, {{0, 0}, {0, 1}, {0, 1}, {0, 2}}},
    // At the ends of the 32-bit range the sums overflow 32 bits; the results are as for small
    // coordinates, truncation toward zero included.
    {"NearIntMax", kMax - 2, 0, kMax, 0, {{kMax - 2, 0}, {kMax - 1, 0}, {kMax - 1, 0}, {kMax, 0}}},
    {"NearIntMin",
     kMin,
     kMin,
     kMin + 3,
     kMin + 1,
     {{kMin, kMin},
      {kMin + 1, kMin + 1},
      {kMin + 1, kMin + 1},
      {kMin + 2, kMin + 1},
      {kMin + 2, kMin + 1},
      {kMin + 3, kMin + 1}}},
    {"IdenticalAtIntMin", kMin, kMax, kMin, kMax, {{kMin, kMax}, {kMin, kMax}}},
};

class PlotterSegments : public HeadlessApp, public ::testing::WithParamInterface<TSegmentCase> {};

TEST_P(PlotterSegments, WritesExactly) {
  const TSegmentCase& c = GetParam();
  DrawMidpointLine(c.X1, c.Y1, c.X2, c.Y2);
  EXPECT_EQ(WrittenPoints(), c.Writes);
}

INSTANTIATE_TEST_SUITE_P(Table, PlotterSegments, ::testing::ValuesIn(kSegments),
                         [](const auto& info) { return info.param.Name; });

// The widest segments, whose axis differences do not fit 32 bits, are cut short by a failing
// write after the first ones: those must start at the start point and stay gap-free.
TEST_F(Plotter, WidestSegmentsStartRightAndStayConnected) {
  const std::vector<std::vector<int>> segments = {
      {kMin, kMin, kMax, kMax}, {kMax, kMin, kMin, kMax}, {kMin, 0, kMax, 0}, {0, kMax, 0, kMin}};
  for (const auto& s : segments) {
    FormWindow().Writes.clear();
    headless::FailPixelWriteAfter(200);
    EXPECT_THROW(DrawMidpointLine(s[0], s[1], s[2], s[3]), EOutOfResources);
    const std::vector<TPoint> writes = WrittenPoints();
    ASSERT_EQ(writes.size(), 200u);
    EXPECT_EQ(writes.front(), TPoint(s[0], s[1]));
    for (std::size_t i = 1; i < writes.size(); ++i) {
      EXPECT_LE(std::llabs(static_cast<long long>(writes[i].first) - writes[i - 1].first), 1);
      EXPECT_LE(std::llabs(static_cast<long long>(writes[i].second) - writes[i - 1].second), 1);
    }
  }
}

TEST_F(Plotter, PositionsOutsideTheClientAreaAreDroppedQuietly) {
  EXPECT_NO_THROW(DrawMidpointLine(-5, -5, 5, 5));
  EXPECT_EQ(WrittenPoints().size(), 20u);
  std::set<TPoint> expected;
  for (int i = 0; i <= 5; ++i) expected.emplace(i, i);
  EXPECT_EQ(BlackPixels(), expected);
}

}  // namespace
