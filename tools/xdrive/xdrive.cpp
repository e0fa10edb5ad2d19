// SPDX-License-Identifier: MIT
// xdrive: the driver's user actions from the shell, for the run wrapper. Works on $DISPLAY.
//   xdrive reachable              exit 0 if the display can be opened
//   xdrive wait-window NAME       print the id of the window NAME once it is shown
//   xdrive click WINDOW CHILD     click the middle of WINDOW's child CHILD, then wait until
//                                 WINDOW's program has handled it
//   xdrive close WINDOW           ask WINDOW's program to close it
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/xdrive/XDriver.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: xdrive reachable | wait-window NAME | click WINDOW CHILD | close WINDOW\n");
  return 2;
}

xdriver::TWindow ParseWindow(const char* Text) {
  return static_cast<xdriver::TWindow>(std::strtoul(Text, nullptr, 0));
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "reachable") {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy) XCloseDisplay(dpy);
    return dpy ? 0 : 1;
  }
  const char* name = std::getenv("DISPLAY");
  if (!name) {
    std::fprintf(stderr, "xdrive: DISPLAY is not set\n");
    return 1;
  }
  xdriver::TDisplay display(name);
  if (command == "wait-window" && argc == 3) {
    const xdriver::TWindow w = display.WaitForWindow(argv[2]);
    if (!w) {
      std::fprintf(stderr, "xdrive: no window '%s' appeared\n", argv[2]);
      return 1;
    }
    std::printf("0x%lx\n", w);
    return 0;
  }
  if (command == "click" && argc == 4) {
    const xdriver::TWindow w = ParseWindow(argv[2]);
    const xdriver::TWindow child = display.FindChild(w, argv[3]);
    if (!child) {
      std::fprintf(stderr, "xdrive: window %s has no child '%s'\n", argv[2], argv[3]);
      return 1;
    }
    display.Click(child);
    if (!display.Sync(w)) {
      std::fprintf(stderr, "xdrive: the program did not answer after the click\n");
      return 1;
    }
    return 0;
  }
  if (command == "close" && argc == 3) {
    display.Close(ParseWindow(argv[2]));
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xdrive: %s\n", e.what());
    return 1;
  }
}
