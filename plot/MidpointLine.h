// SPDX-License-Identifier: MIT
// The line plotter: draws a black line on the main form by recursive midpoint subdivision.
#pragma once

// Halves the segment (X1, Y1)-(X2, Y2) until each piece spans at most one pixel on each axis, then
// writes each piece's two end pixels in order, through Form1's canvas. Any 32-bit end points are
// safe: the sums and differences are taken in 64 bits.
void DrawMidpointLine(int X1, int Y1, int X2, int Y2);
