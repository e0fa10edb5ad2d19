// SPDX-License-Identifier: MIT
// Positions and sizes in device pixels, and the range every coordinate is kept to.
#pragma once

#include <algorithm>

// Coordinates stay in the 16-bit range window systems take, so sums of them never overflow.
inline constexpr int kMinPosition = -32768;
inline constexpr int kMaxPosition = 32767;
inline constexpr int kMaxSize = 32767;

struct TSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TSize&) const = default;
};

// A rectangle by its top-left corner and its size; empty when either size is not positive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool Contains(int X, int Y) const {
    return X >= Left && Y >= Top && X - Left < Width && Y - Top < Height;
  }
};

// Where A and B overlap, or an empty rectangle; in 64 bits, so no edge overflows.
inline TRect Intersection(const TRect& A, const TRect& B) {
  const long long left = std::max(A.Left, B.Left), top = std::max(A.Top, B.Top);
  const long long right = std::min(0LL + A.Left + A.Width, 0LL + B.Left + B.Width);
  const long long bottom = std::min(0LL + A.Top + A.Height, 0LL + B.Top + B.Height);
  if (right <= left || bottom <= top) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}
