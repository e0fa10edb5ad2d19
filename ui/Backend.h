// The seam between the portable object layer and one window system. Exactly one backend folder
// (headless/, x11/, win32/) implements these functions; the build picks which.
//
// Calls into the portable layer that run user code (a click, a close request) go through
// TApplication::Dispatch, so a failure there is shown and the loop goes on.
#pragma once

#include <string>
#include <string_view>

#include "ui/Color.h"

class TForm;
class TButton;
class TFont;

namespace backend {

// A native window; each backend defines it.
struct Window;

// Connects to the window system. Throws Exception with a message a person can act on.
void Initialize();
// Whether Initialize succeeded, so that an error box can be shown.
bool Connected();
// Disconnects; the windows are gone by then.
void Finalize();

// Creates the form's top-level window, not yet shown, from the form's position, size, caption
// and colour.
Window* CreateForm(TForm& Form);
// Creates a push button inside a form window from the button's position, size and caption.
Window* CreateButton(Window* Parent, TButton& Button);
void DestroyWindow(Window* W);
// Shows a form window the way the process was asked to start (normal, maximised, minimised).
void ShowForm(Window* W);
void HideForm(Window* W);
// The control's look changed (pressed, focus): repaint it soon.
void Invalidate(Window* W);

// Sets one pixel of a form's client area at once. A position outside the client area is dropped.
void SetPixel(Window* W, int X, int Y, TRGB Color);

// Takes and dispatches events until Quit.
void RunLoop();
void Quit();

// A modal error box owned by Owner (may be null); returns once the user dismissed it.
void ShowError(Window* Owner, const std::string& Caption, const std::string& Message);

// A resource of the program module; throws EResNotFound naming it.
std::string_view Resource(std::string_view Name);
// The running program's own file.
std::string ExecutablePath();
// Screen density in pixels per inch.
int ScreenPixelsPerInch();
// Height in pixels of a line of text in this font, as the window system renders it.
int TextHeight(const TFont& Font);
TRGB SystemColor(int Index);

}  // namespace backend
