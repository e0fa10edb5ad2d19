// SPDX-License-Identifier: MIT
// The pointer over the program's windows in the theme and size the desktop's settings name
// (CursorOf in ui/DesktopSettings.h): through libXcursor, loaded only when a theme or size is
// named. Without one, or without the library, the windows keep the pointer they inherit from the
// root window, which the desktop sets, as before.
#include "ui/x11/X11.h"  // first: the X headers come through it

#include <X11/Xcursor/Xcursor.h>

#include <cstdio>

#include "ui/DesktopSettings.h"
#include "ui/WindowEvents.h"
#include "ui/linux/LoadedLibraries.h"

namespace x11 {
namespace {

#define MIDLINE_XCURSOR_FUNCTIONS(X) \
  X(0, XcursorLibraryLoadCursor)     \
  X(0, XcursorSetTheme)              \
  X(0, XcursorSetDefaultSize)

struct TXcursor {
  MIDLINE_FUNCTION_TABLE(MIDLINE_XCURSOR_FUNCTIONS)
};

// Loaded for the program's life at the first theme or size named; null when it cannot be, said
// once on stderr: the user who set a theme would otherwise see it ignored with no reason given.
const TXcursor* LoadXcursor() {
  static const TXcursor* loaded = []() -> const TXcursor* {
    // The soname, not the development link: a machine without the -dev package has only this.
    static const char* const sonames[] = {linuxui::kLibXcursor.Sonames[0]};
    static void* handles[1] = {};
    static TXcursor table;
    if (const auto why = linuxui::LoadFunctions(
            {.System = "The pointer's theme", .Sonames = sonames}, handles, table)) {
      std::fprintf(stderr, "%s: %s; the windows keep the desktop's pointer\n",
                   events::ProgramTitle().c_str(), why->c_str());
      return nullptr;
    }
    return &table;
  }();
  return loaded;
}

}  // namespace

void ApplyCursor(TConnection& x) {
  const TCursorChoice choice = CursorOf(x.Desktop);
  // Made once per choice; the windows made since are given it too.
  if (choice != x.CursorChoice || (x.Pointer == None && choice != TCursorChoice{})) {
    if (x.Pointer != None) XFreeCursor(x.Dpy, x.Pointer);
    x.Pointer = None;
    x.CursorChoice = choice;
    const TXcursor* lib = choice == TCursorChoice{} ? nullptr : LoadXcursor();
    if (lib) {
      // The library keeps both per display; a size of 0 leaves it to its own default.
      if (!choice.Theme.empty()) lib->XcursorSetTheme(x.Dpy, choice.Theme.c_str());
      if (choice.Size > 0) lib->XcursorSetDefaultSize(x.Dpy, choice.Size);
      x.Pointer = lib->XcursorLibraryLoadCursor(x.Dpy, "left_ptr");
    }
  }
  for (const auto& [id, w] : x.Windows) {
    if (w->Kind == TWindow::Child || w->Gone) continue;
    if (x.Pointer != None) {
      XDefineCursor(x.Dpy, id, x.Pointer);
    } else {
      XUndefineCursor(x.Dpy, id);
    }
  }
}

}  // namespace x11
