// SPDX-License-Identifier: MIT
// Xlib and Xft, loaded only when the program tries X11: a program that runs on Wayland never
// maps libX11 or libXft (nor libxcb, libXau, libXdmcp and libXrender, which they pull in). Every
// file of the backend includes this header before any other X header; it declares the libraries'
// functions by their own names, each name a call through the table the loader fills, so the code
// reads as if linked. Xlib's macros (DefaultScreen, ConnectionNumber, ...) read the Display
// record and call nothing.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <optional>
#include <string>

#include "ui/linux/LoadedLibraries.h"
#include "ui/linux/SharedLibraries.h"

namespace x11 {

// The libraries, in the order they load: by their sonames, which a machine without the -dev
// packages has too. libXrender comes with libXft; the backend calls none of its functions.
enum TLibrary { kX11, kXft, kLibraryCount };
inline constexpr const char* kLibraryNames[kLibraryCount] = {linuxui::kLibX11.Sonames[0],
                                                             linuxui::kLibXft.Sonames[0]};

// Every function the backend calls, by its library. A function missing here fails to link (the
// program does not link the libraries); one here without its #define below fails to compile
// (ui/x11/Libraries.cpp checks).
#define MIDLINE_X11_FUNCTIONS(X)      \
  X(kX11, XAllocColor)                \
  X(kX11, XChangeProperty)            \
  X(kX11, XChangeWindowAttributes)    \
  X(kX11, XCheckIfEvent)              \
  X(kX11, XClearWindow)               \
  X(kX11, XCloseDisplay)              \
  X(kX11, XCreateGC)                  \
  X(kX11, XCreateWindow)              \
  X(kX11, XDefineCursor)              \
  X(kX11, XDestroyWindow)             \
  X(kX11, XDisplayName)               \
  X(kX11, XDrawPoint)                 \
  X(kX11, XFillRectangle)             \
  X(kX11, XFlush)                     \
  X(kX11, XFree)                      \
  X(kX11, XFreeCursor)                \
  X(kX11, XFreeGC)                    \
  X(kX11, XGetErrorDatabaseText)      \
  X(kX11, XGetErrorText)              \
  X(kX11, XGetInputFocus)             \
  X(kX11, XGetSelectionOwner)         \
  X(kX11, XGetWindowProperty)         \
  X(kX11, XGrabServer)                \
  X(kX11, XInternAtoms)               \
  X(kX11, XKeysymToString)            \
  X(kX11, XLookupKeysym)              \
  X(kX11, XMapRaised)                 \
  X(kX11, XMapWindow)                 \
  X(kX11, XMoveResizeWindow)          \
  X(kX11, XNextEvent)                 \
  X(kX11, XOpenDisplay)               \
  X(kX11, XPending)                   \
  X(kX11, XRefreshKeyboardMapping)    \
  X(kX11, XResizeWindow)              \
  X(kX11, XResourceManagerString)     \
  X(kX11, XSelectInput)               \
  X(kX11, XSendEvent)                 \
  X(kX11, XSetClassHint)              \
  X(kX11, XSetErrorHandler)           \
  X(kX11, XSetForeground)             \
  X(kX11, XSetIOErrorHandler)         \
  X(kX11, XSetInputFocus)             \
  X(kX11, XSetTransientForHint)       \
  X(kX11, XSetWMClientMachine)        \
  X(kX11, XSetWMHints)                \
  X(kX11, XSetWMNormalHints)          \
  X(kX11, XSetWMProtocols)            \
  X(kX11, XSync)                      \
  X(kX11, XTranslateCoordinates)      \
  X(kX11, XUndefineCursor)            \
  X(kX11, XUngrabServer)              \
  X(kX11, XWithdrawWindow)            \
  X(kX11, XkbLookupKeySym)            \
  X(kX11, XkbSetDetectableAutoRepeat) \
  X(kX11, XrmDestroyDatabase)         \
  X(kX11, XrmGetResource)             \
  X(kX11, XrmGetStringDatabase)       \
  X(kX11, XrmInitialize)              \
  X(kXft, XftColorAllocValue)         \
  X(kXft, XftColorFree)               \
  X(kXft, XftDrawCreate)              \
  X(kXft, XftDrawDestroy)             \
  X(kXft, XftDrawPicture)             \
  X(kXft, XftDrawSetClipRectangles)   \
  X(kXft, XftDrawStringUtf8)          \
  X(kXft, XftFontClose)               \
  X(kXft, XftFontMatch)               \
  X(kXft, XftFontOpenPattern)         \
  X(kXft, XftTextExtentsUtf8)

// The table the loader fills, one member for each function of the list.
struct TLibraries {
  MIDLINE_FUNCTION_TABLE(MIDLINE_X11_FUNCTIONS)
};
extern TLibraries gLibraries;

// Loads the libraries with every function of the list: nullopt once they are in (at once when
// they already are), else why X11 cannot be used ("X11 needs libXft.so.2, which is not
// installed"), with nothing of them left loaded.
std::optional<std::string> LoadLibraries();
// Unloads them again, once X11 turned out unusable. Nothing of theirs may be in use.
void UnloadLibraries() noexcept;

}  // namespace x11

// Each name a call through the table.
#define MIDLINE_X(Name) (*::x11::gLibraries.Name)
#define XAllocColor MIDLINE_X(XAllocColor)
#define XChangeProperty MIDLINE_X(XChangeProperty)
#define XChangeWindowAttributes MIDLINE_X(XChangeWindowAttributes)
#define XCheckIfEvent MIDLINE_X(XCheckIfEvent)
#define XClearWindow MIDLINE_X(XClearWindow)
#define XCloseDisplay MIDLINE_X(XCloseDisplay)
#define XCreateGC MIDLINE_X(XCreateGC)
#define XCreateWindow MIDLINE_X(XCreateWindow)
#define XDefineCursor MIDLINE_X(XDefineCursor)
#define XDestroyWindow MIDLINE_X(XDestroyWindow)
#define XDisplayName MIDLINE_X(XDisplayName)
#define XDrawPoint MIDLINE_X(XDrawPoint)
#define XFillRectangle MIDLINE_X(XFillRectangle)
#define XFlush MIDLINE_X(XFlush)
#define XFree MIDLINE_X(XFree)
#define XFreeCursor MIDLINE_X(XFreeCursor)
#define XFreeGC MIDLINE_X(XFreeGC)
#define XGetErrorDatabaseText MIDLINE_X(XGetErrorDatabaseText)
#define XGetErrorText MIDLINE_X(XGetErrorText)
#define XGetInputFocus MIDLINE_X(XGetInputFocus)
#define XGetSelectionOwner MIDLINE_X(XGetSelectionOwner)
#define XGetWindowProperty MIDLINE_X(XGetWindowProperty)
#define XGrabServer MIDLINE_X(XGrabServer)
#define XInternAtoms MIDLINE_X(XInternAtoms)
#define XKeysymToString MIDLINE_X(XKeysymToString)
#define XLookupKeysym MIDLINE_X(XLookupKeysym)
#define XMapRaised MIDLINE_X(XMapRaised)
#define XMapWindow MIDLINE_X(XMapWindow)
#define XMoveResizeWindow MIDLINE_X(XMoveResizeWindow)
#define XNextEvent MIDLINE_X(XNextEvent)
#define XOpenDisplay MIDLINE_X(XOpenDisplay)
#define XPending MIDLINE_X(XPending)
#define XRefreshKeyboardMapping MIDLINE_X(XRefreshKeyboardMapping)
#define XResizeWindow MIDLINE_X(XResizeWindow)
#define XResourceManagerString MIDLINE_X(XResourceManagerString)
#define XSelectInput MIDLINE_X(XSelectInput)
#define XSendEvent MIDLINE_X(XSendEvent)
#define XSetClassHint MIDLINE_X(XSetClassHint)
#define XSetErrorHandler MIDLINE_X(XSetErrorHandler)
#define XSetForeground MIDLINE_X(XSetForeground)
#define XSetIOErrorHandler MIDLINE_X(XSetIOErrorHandler)
#define XSetInputFocus MIDLINE_X(XSetInputFocus)
#define XSetTransientForHint MIDLINE_X(XSetTransientForHint)
#define XSetWMClientMachine MIDLINE_X(XSetWMClientMachine)
#define XSetWMHints MIDLINE_X(XSetWMHints)
#define XSetWMNormalHints MIDLINE_X(XSetWMNormalHints)
#define XSetWMProtocols MIDLINE_X(XSetWMProtocols)
#define XSync MIDLINE_X(XSync)
#define XTranslateCoordinates MIDLINE_X(XTranslateCoordinates)
#define XUndefineCursor MIDLINE_X(XUndefineCursor)
#define XUngrabServer MIDLINE_X(XUngrabServer)
#define XWithdrawWindow MIDLINE_X(XWithdrawWindow)
#define XkbLookupKeySym MIDLINE_X(XkbLookupKeySym)
#define XkbSetDetectableAutoRepeat MIDLINE_X(XkbSetDetectableAutoRepeat)
#define XrmDestroyDatabase MIDLINE_X(XrmDestroyDatabase)
#define XrmGetResource MIDLINE_X(XrmGetResource)
#define XrmGetStringDatabase MIDLINE_X(XrmGetStringDatabase)
#define XrmInitialize MIDLINE_X(XrmInitialize)
#define XftColorAllocValue MIDLINE_X(XftColorAllocValue)
#define XftColorFree MIDLINE_X(XftColorFree)
#define XftDrawCreate MIDLINE_X(XftDrawCreate)
#define XftDrawDestroy MIDLINE_X(XftDrawDestroy)
#define XftDrawPicture MIDLINE_X(XftDrawPicture)
#define XftDrawSetClipRectangles MIDLINE_X(XftDrawSetClipRectangles)
#define XftDrawStringUtf8 MIDLINE_X(XftDrawStringUtf8)
#define XftFontClose MIDLINE_X(XftFontClose)
#define XftFontMatch MIDLINE_X(XftFontMatch)
#define XftFontOpenPattern MIDLINE_X(XftFontOpenPattern)
#define XftTextExtentsUtf8 MIDLINE_X(XftTextExtentsUtf8)
