// Positions and sizes in device pixels, and the range every coordinate is kept to.
#pragma once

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
