// SPDX-License-Identifier: MIT
// The scale from the compositor's logical pixels to the device pixels of a window's buffer, and
// the arithmetic on it: sizes, pointer positions and the screen density. Nothing here speaks to
// the compositor, so the rounding can be checked on its own.
#pragma once

#include <cmath>
#include <numeric>

namespace wayland {

struct TScale {
  // Device pixels per 120 logical ones (fractional-scale-v1 counts in 120ths).
  int Per120 = 120;
  // Fractional: the buffer is in device pixels with buffer scale 1, and a viewport shows it at
  // the logical size. Otherwise Per120 is a multiple of 120 and the buffer scale is that factor.
  bool Fractional = false;

  static constexpr TScale Integer(int Scale) { return {Scale * 120, false}; }
  static constexpr TScale Fraction(int Per120) { return {Per120, true}; }

  // The integer factor, for wl_surface.set_buffer_scale and the cursor's theme: rounded up, so
  // that a cursor is never drawn coarser than the screen.
  constexpr int Ceiling() const { return (Per120 + 119) / 120; }

  // A logical size in device pixels. At a fractional scale it is rounded half away from zero, as
  // fractional-scale-v1 asks of toplevel surfaces (870 at 125/120 is 906.25: 906).
  constexpr int Device(int Logical) const {
    if (!Fractional) return Logical * (Per120 / 120);
    const long long scaled = static_cast<long long>(Logical) * Per120;
    return static_cast<int>(scaled >= 0 ? (scaled + 60) / 120 : -((-scaled + 60) / 120));
  }

  // The smallest logical size that holds Device device pixels (a box keeps its whole text).
  constexpr int Logical(int Device) const {
    return static_cast<int>((static_cast<long long>(Device) * 120 + Per120 - 1) / Per120);
  }

  // A box's logical size for Device device pixels: the smallest that holds them whose device
  // size is whole (the logical size times Per120 a multiple of 120), so that the compositor shows
  // the buffer pixel for pixel rather than resampled (349 logical pixels at 1.5 are 523.5 device
  // ones, 524 are drawn). Where that would pad a box by more than 10 logical pixels, as at
  // 138/120, the smallest that holds them.
  constexpr int BoxLogical(int Device) const {
    const int logical = Logical(Device);
    const int step = 120 / std::gcd(Per120, 120);
    if (!Fractional || step > 10) return logical;
    return (logical + step - 1) / step * step;
  }

  // The largest logical size whose device size is at most Device.
  constexpr int MaxLogical(int Device) const {
    return static_cast<int>(static_cast<long long>(Device) * 120 / Per120);
  }

  // The screen density the core scales the form for: 96 dots per inch at scale 1.
  constexpr int PixelsPerInch() const { return (96 * Per120 + 60) / 120; }

  friend constexpr bool operator==(const TScale&, const TScale&) = default;
};

// The device pixel under a logical pointer position on an axis where the compositor shows
// DeviceSize buffer pixels over LogicalSize logical ones: the buffer's own ratio, not the nominal
// scale, since the buffer's size was rounded.
inline int DevicePixel(double Logical, int LogicalSize, int DeviceSize) {
  if (LogicalSize <= 0) return static_cast<int>(std::floor(Logical));
  return static_cast<int>(std::floor(Logical * DeviceSize / LogicalSize));
}

}  // namespace wayland
