// SPDX-License-Identifier: MIT
// The one bevel the core draws: two one-pixel rings lit from the top left, raised or sunken
// (the push button, the frame's title bar buttons).
#pragma once

#include "ui/Geometry.h"

class TPainter;

void DrawBevel(TPainter& Painter, const TRect& Rect, bool Sunken);
