// SPDX-License-Identifier: MIT
// The arithmetic of the Wayland backend's scales: the form's 870 x 640 in device pixels, the
// screen density, the box's logical size and the pointer's device pixel, at integer scales and
// at the fractional ones compositors offer.
#include <gtest/gtest.h>

#include "ui/wayland/Scale.h"

namespace {

using wayland::DevicePixel;
using wayland::TScale;

TEST(WaylandScale, TheFormsBufferAndTheDensityAtEachScale) {
  struct TCase {
    TScale Scale;
    int Width, Height, PixelsPerInch;
  };
  const TCase cases[] = {
      {TScale::Integer(1), 870, 640, 96},
      {TScale::Integer(2), 1740, 1280, 192},
      {TScale::Integer(3), 2610, 1920, 288},
      {TScale::Fraction(120), 870, 640, 96},
      {TScale::Fraction(150), 1088, 800, 120},  // 1087.5 rounds away from zero
      {TScale::Fraction(180), 1305, 960, 144},
      {TScale::Fraction(125), 906, 667, 100},    // 906.25 and 666.67
      {TScale::Fraction(140), 1015, 747, 112},   // 746.67
      {TScale::Fraction(210), 1523, 1120, 168},  // 1522.5
      {TScale::Fraction(240), 1740, 1280, 192},
      {TScale::Fraction(121), 877, 645, 97},  // 877.25, 645.33, 96.8 dpi
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Scale.Per120) + (c.Scale.Fractional ? "/120" : " integer"));
    EXPECT_EQ(c.Scale.Device(870), c.Width);
    EXPECT_EQ(c.Scale.Device(640), c.Height);
    EXPECT_EQ(c.Scale.PixelsPerInch(), c.PixelsPerInch);
  }
}

TEST(WaylandScale, RoundingIsHalfAwayFromZero) {
  const TScale s = TScale::Fraction(180);
  EXPECT_EQ(s.Device(1), 2);  // 1.5
  EXPECT_EQ(s.Device(3), 5);  // 4.5
  EXPECT_EQ(s.Device(-3), -5);
  EXPECT_EQ(TScale::Fraction(150).Device(2), 3);  // 2.5
  EXPECT_EQ(TScale::Fraction(150).Device(1), 1);  // 1.25
}

TEST(WaylandScale, ABoxsLogicalSizeHoldsItsDevicePixelsWholeAndTheLargestSizeStaysInRange) {
  // A box measured in device pixels gets a logical size that holds them, at most a logical pixel
  // more than them, or, where the scale allows it within 10 logical pixels, the smallest whose
  // device size is whole, so that the compositor never resamples it. The largest size a window may
  // take stays within the 16-bit range in device pixels.
  struct TCase {
    TScale Scale;
    int Step;  // the logical sizes whose device size is whole; 0: too far apart to pad to
  };
  const TCase cases[] = {
      {TScale::Integer(1), 1},    {TScale::Integer(2), 1},    {TScale::Integer(5), 1},
      {TScale::Fraction(180), 2}, {TScale::Fraction(150), 4}, {TScale::Fraction(210), 4},
      {TScale::Fraction(90), 4},  {TScale::Fraction(125), 0}, {TScale::Fraction(138), 0}};
  for (const auto& [s, step] : cases) {
    for (int device = 1; device < 2000; ++device) {
      SCOPED_TRACE(std::to_string(s.Per120) + " at " + std::to_string(device));
      const int logical = s.Logical(device);
      ASSERT_GE(s.Device(logical), device);
      ASSERT_LE(s.Device(logical), device + s.Ceiling());
      const int box = s.BoxLogical(device);
      ASSERT_GE(s.Device(box), device);
      if (step == 0) {
        ASSERT_EQ(box, logical);
      } else {
        ASSERT_EQ(s.Device(box) * 120, box * s.Per120);  // whole: shown pixel for pixel
        ASSERT_EQ(box % step, 0);
        ASSERT_LT(box - logical, step);
      }
    }
    ASSERT_LE(s.Device(s.MaxLogical(32767)), 32767);
    ASSERT_GT(s.Device(s.MaxLogical(32767) + 1), 32767);
  }
  // The integer path as it always was: a box 301 pixels wide at scale 2 is 151 wide. The error
  // box KWin showed at 1.5, 523 x 115 device pixels, is 350 x 78 logical ones, not 349 x 77.
  EXPECT_EQ(TScale::Integer(2).BoxLogical(301), 151);
  EXPECT_EQ(TScale::Integer(2).MaxLogical(32767), 16383);
  EXPECT_EQ(TScale::Fraction(180).BoxLogical(523), 350);
  EXPECT_EQ(TScale::Fraction(180).BoxLogical(115), 78);
}

TEST(WaylandScale, APointerPositionFallsOnTheDevicePixelTheBufferShowsThere) {
  struct TCase {
    double Logical;
    int LogicalSize, DeviceSize, Device;
  };
  const TCase cases[] = {
      {0, 870, 1305, 0},
      {0.66, 870, 1305, 0},     // 0.99
      {0.67, 870, 1305, 1},     // 1.005
      {551.5, 870, 1305, 827},  // 827.25
      {869.99609375, 870, 1305, 1304},
      // 906 pixels over 870 are fewer than 870 x 125/120: the last logical pixel still ends on
      // the buffer's last pixel, not past it.
      {869.99609375, 870, 906, 905},
      {1.5, 870, 1740, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Logical);
    EXPECT_EQ(DevicePixel(c.Logical, c.LogicalSize, c.DeviceSize), c.Device);
  }
}

}  // namespace
