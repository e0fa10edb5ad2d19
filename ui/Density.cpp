// The density rule.
#include "ui/Density.h"

#include <algorithm>
#include <cstdint>

namespace {

// Value * Numerator / Denominator rounded half away from zero, clamped to [Min, Max]; 64-bit
// inside, so no overflow for any int inputs.
int ScaleClamped(int Value, int Numerator, int Denominator, int Min, int Max) {
  const std::int64_t product = std::int64_t{Value} * Numerator;
  const std::int64_t half = Denominator / 2;
  const std::int64_t q = (product >= 0 ? product + half : product - half) / Denominator;
  return static_cast<int>(std::clamp<std::int64_t>(q, Min, Max));
}

TRect Scaled(const TRect& R, int Numerator, int Denominator) {
  return {ScaleClamped(R.Left, Numerator, Denominator, kMinPosition, kMaxPosition),
          ScaleClamped(R.Top, Numerator, Denominator, kMinPosition, kMaxPosition),
          ScaleClamped(R.Width, Numerator, Denominator, 0, kMaxSize),
          ScaleClamped(R.Height, Numerator, Denominator, 0, kMaxSize)};
}

// One axis of the form held to the work area's: no larger, and moved back in where it would
// reach past the far edge.
void Hold(int& Position, int& Size, int AreaPosition, int AreaSize) {
  if (AreaSize <= 0) return;
  Size = std::min(Size, AreaSize);
  // In 64 bits: positions and sizes are 16-bit, but a window system's area is anything.
  const std::int64_t far = std::int64_t{AreaPosition} + AreaSize;
  if (std::int64_t{Position} + Size > far)
    Position = static_cast<int>(std::clamp<std::int64_t>(
        std::max<std::int64_t>(AreaPosition, far - Size), kMinPosition, kMaxPosition));
}

}  // namespace

int ScaledFontHeight(const TDensityLayout& Loaded, int PixelsPerInch) {
  if (PixelsPerInch <= 0 || Loaded.PixelsPerInch <= 0) return Loaded.FontHeight;
  return ScaleClamped(Loaded.FontHeight, PixelsPerInch, Loaded.PixelsPerInch, -kMaxSize, kMaxSize);
}

TDensityLayout ScaleLayout(const TDensityLayout& Loaded, const TDensityTarget& Target) {
  if (Target.PixelsPerInch <= 0) return Loaded;
  TDensityLayout out = Loaded;
  out.PixelsPerInch = Target.PixelsPerInch;
  const int fontDensity = FontDensity(Target);
  if (fontDensity == Loaded.PixelsPerInch) return out;
  out.FontHeight = ScaledFontHeight(Loaded, fontDensity);
  // A font the window system cannot measure leaves the sizes as they are.
  if (Target.TextHeight <= 0 || Loaded.TextHeight <= 0) return out;
  out.TextHeight = Target.TextHeight;
  for (TRect& c : out.Controls) c = Scaled(c, Target.TextHeight, Loaded.TextHeight);
  if (Target.ScaleFormSize) {
    const TRect size = Scaled(Loaded.Form, Target.TextHeight, Loaded.TextHeight);
    out.Form.Width = size.Width;
    out.Form.Height = size.Height;
    if (const auto& a = Target.WorkArea; a && !a->Empty()) {
      Hold(out.Form.Left, out.Form.Width, a->Left, a->Width);
      Hold(out.Form.Top, out.Form.Height, a->Top, a->Height);
    }
  } else if (Target.ScreenTextHeight > 0 && fontDensity != Target.PixelsPerInch) {
    const TRect size = Scaled(Loaded.Form, Target.TextHeight, Target.ScreenTextHeight);
    out.Form.Width = size.Width;
    out.Form.Height = size.Height;
  }
  return out;
}
