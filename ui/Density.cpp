// SPDX-License-Identifier: MIT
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

int ScaledLength(int Value, int PixelsPerInch, int From) {
  if (PixelsPerInch <= 0 || From <= 0) return Value;
  return ScaleClamped(Value, PixelsPerInch, From, -kMaxSize, kMaxSize);
}

int ScaledFontHeight(const TDensityLayout& Loaded, int PixelsPerInch) {
  return ScaledLength(Loaded.FontHeight, PixelsPerInch, Loaded.PixelsPerInch);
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

TDensityLayout FitLayout(const TDensityLayout& Loaded, const TDensityTarget& Target,
                         const std::function<int(int PixelsPerInch)>& TextHeightAt) {
  const int top = FontDensity(Target);
  const std::optional<TRect>& area = Target.WorkArea;
  if (!Target.ScaleFormSize || !area || area->Empty() || Loaded.TextHeight <= 0 ||
      top <= Loaded.PixelsPerInch)
    return ScaleLayout(Loaded, Target);
  // Whether the form's size at a text height fits the area, before any hold.
  const auto fits = [&](int TextHeight) {
    if (TextHeight <= 0) return false;  // unmeasured: not known to fit
    const TRect size = Scaled(Loaded.Form, TextHeight, Loaded.TextHeight);
    return size.Width <= area->Width && size.Height <= area->Height;
  };
  if (fits(Target.TextHeight)) return ScaleLayout(Loaded, Target);
  // The highest density that fits, by halving: a line grows with the density.
  TDensityTarget best = Target;
  best.FontPixelsPerInch = Loaded.PixelsPerInch;
  int low = Loaded.PixelsPerInch + 1, high = top - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int text = TextHeightAt(mid);
    if (fits(text)) {
      best.FontPixelsPerInch = mid, best.TextHeight = text;
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return ScaleLayout(Loaded, best);
}
