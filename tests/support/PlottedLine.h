// SPDX-License-Identifier: MIT
// The pixels the plotter writes for a segment, taken from the headless backend: what the
// end-to-end tests and the benchmarks expect to see on a real screen.
#pragma once

#include <set>
#include <utility>

using TPlottedPixels = std::set<std::pair<int, int>>;

// The distinct pixels DrawMidpointLine(X1, Y1, X2, Y2) writes through Form1's canvas.
TPlottedPixels PlottedPixels(int X1, int Y1, int X2, int Y2);
// Those of the line a press of Button1 draws, computed once.
const TPlottedPixels& ButtonLine();
