// SPDX-License-Identifier: MIT
// The seam between a window system and the portable core, upward half: the entry points a
// backend calls when the window system reports something. Each is implemented once in the core,
// applies the modal rule (while a message box is up only it takes input), and runs whatever user
// code follows inside the application's dispatch, so a failure is shown in an error box and the
// loop goes on. None throws. The downward half is ui/WindowSystem.h.
//
// The control or form named is the one the backend's window was created for. Any of these may
// destroy windows (a handler may close the form): a backend touches no window of its own after
// the call that it has not looked up again.
//
// While the key listener holds a key, the pointer, touch, key and close events that come after
// it wait in the core (ui/InputQueue.h) and reach the form in the order they came, as the keys
// before them are handed on or dropped. Paints, activation and density changes do not wait, nor
// does Clicked: an assistive tool's press is answered at once with whether it is taken.
#pragma once

#include <optional>
#include <string>

#include "ui/Geometry.h"
#include "ui/Input.h"

struct TDesktopSettings;
class TSystemColors;
class TControl;
class TForm;
class TPainter;
struct TNativeWindow;

namespace events {

// The primary pointer button over a push button's window, or a touch screen's first touch point
// there, which acts as it; X and Y in that window's pixels, which may lie outside it while the
// button is held.
void Pointer(TControl& Control, TPointerAction Action, int X, int Y) noexcept;
// The pointer was taken away mid-press (another client grabbed it), or the window system
// cancelled the touch: forget the press.
void PointerLost(TControl& Control) noexcept;

// A key went down or up while the form had the keyboard. The application's key listener
// (assistive technology) hears it first and may hold it; otherwise it goes on as KeyPassed.
void Key(TForm& Form, const TKeyEvent& Event) noexcept;
// The same, where the window system tells nothing more of the key than the core acts on.
void Key(TForm& Form, TKey Key, bool Pressed) noexcept;
// A key on to the form's focused control; Escape also closes a message box. The key listener
// calls it for the keys it held and let through.
void KeyPassed(TForm& Form, TKey Key, bool Pressed) noexcept;
// The key listener calls it for a key it held and does not let through (it took it, or its form
// is gone): the input that came after it goes on.
void KeyDropped() noexcept;
// The form lost the keyboard: a key held down is forgotten.
void FocusLost(TForm& Form) noexcept;
// The form was activated; KeyboardWindow then tells which of its windows takes the keyboard.
void Activated(TForm& Form) noexcept;
// The window system moved the keyboard to the control's window itself (a native control took
// it): the control becomes its form's focused control.
void FocusMoved(TControl& Control) noexcept;

// The user (or the window manager) asked to close the form.
void CloseRequested(TForm& Form) noexcept;
// A native control's own click rule clicked it, or an assistive tool asked to press it.
void Clicked(TControl& Control) noexcept;

// The window of a control the core paints is exposed or invalid: paint it all with Painter.
void Paint(TControl& Control, TPainter& Painter) noexcept;
// A paint the backend could not even start (no picture to paint into): told as a failing paint.
void PaintFailed(const char* Message) noexcept;
// Such a paint can be had again (the backend has its picture back): a failure after this is a
// new one, told even in the words of the last.
void PaintRecovered() noexcept;

// The screen density the form is shown at changed (it moved to another monitor, or the
// desktop's setting changed): the core lays it out for PixelsPerInch from its layout as loaded
// and, where that changed anything, has the window system apply it (TWindowSystem::Rescaled).
// Bounds: the place and outer size the window system asks the form to take, where it does.
void DensityChanged(TForm& Form, int PixelsPerInch,
                    const std::optional<TRect>& Bounds = std::nullopt) noexcept;

// The desktop's settings (ui/DesktopSettings.h), all of them as they are now: at start-up and
// whenever one changes. What changes the system colours or the text scale lays every form out
// anew and has the window system apply it (TWindowSystem::Rescaled), the line gone as in a
// resize; what changes only the frame is the backend's to repaint after the call.
void DesktopSettingsChanged(const TDesktopSettings& Settings) noexcept;

// The window system's own colour scheme changed (Win32's WM_SYSCOLORCHANGE): the core's system
// colours follow, and every form is recoloured as DesktopSettingsChanged recolours it.
void SystemColorsChanged(const TSystemColors& Native) noexcept;

// A failure the backend caught itself (a window procedure may not throw): shown as any other.
void Failure(const char* Message) noexcept;

// ---- what a backend may ask -------------------------------------------------------------------
// Whether the form takes input now: false while a message box other than it is up.
bool TakesInput(const TForm& Form) noexcept;
// Whether Form is the application's main form (the first one shows as the process was started).
bool IsMainForm(const TForm& Form) noexcept;
// The outer size the density rule gives the form at PixelsPerInch (TForm::SizeAtDensity), for a
// window system that asks before it tells the change; nothing is applied. Nullopt where the
// core gives none: no density, or a font the window system could not make.
std::optional<TSize> FormSizeAtDensity(const TForm& Form, int PixelsPerInch) noexcept;
// The window that should get the keyboard while the form has it (its focused control's), or
// null for the form itself.
TNativeWindow* KeyboardWindow(const TForm& Form) noexcept;
// What the program's lines on stderr start with: the application's title.
std::string ProgramTitle();

}  // namespace events
