// SPDX-License-Identifier: MIT
// The core's own message box, for window systems that have none: a form holding the wrapped
// message and an OK button, laid out from the font's measured text height, centred over its
// owner, and modal while it is up.
#pragma once

#include <string>
#include <vector>

class TFont;
class TForm;
class TTextMeasure;

// Shows the box over Owner (may be null) and returns once the user dismissed it (OK, Enter,
// Space, Escape or closing it).
void ShowMessageBox(TForm* Owner, const std::string& Caption, const std::string& Message);

// The box that alone takes input now, or null.
const TForm* ModalForm();

// Greedy word wrap of each line of Message to MaxWidth pixels; a word wider than that keeps a
// line alone. Never empty.
std::vector<std::string> WrapText(TTextMeasure& Measure, const TFont& Font,
                                  const std::string& Message, int MaxWidth);
