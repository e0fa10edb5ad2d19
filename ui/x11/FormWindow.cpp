// SPDX-License-Identifier: MIT
// Top-level windows: the form and the message box, their window-manager properties, their frame,
// and the events that reach them.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/Icon.h"
#include "ui/Platform.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/linux/KeyText.h"
#include "ui/linux/Keys.h"
#include "ui/linux/StartupDeadline.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

constexpr long kTopLevelEvents =
    KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask | PropertyChangeMask;

// How long a window manager may take to tell its frame before the window is shown anyway.
constexpr std::chrono::milliseconds kFrameExtentsTimeout{500};

struct TTopLevelArgs {
  TForm* Form;
  bool Dialog;
  TWindow* Owner;          // dialogs only, and may be null there too
  const TIconImage* Icon;  // may be null
};

void SetCardinals(::Window Id, Atom Property, Atom Type, const std::vector<long>& Values) {
  // Format 32 means an array of C long, even where long has 64 bits.
  XChangeProperty(Connection().Dpy, Id, Property, Type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Values.data()),
                  static_cast<int>(Values.size()));
}

bool IsLatin1(const std::u32string& Text) {
  return std::all_of(Text.begin(), Text.end(), [](char32_t c) { return c <= 0xFF; });
}

// Latin-1, the encoding of type STRING; what it cannot hold becomes '?'.
std::string EncodeLatin1(const std::u32string& Text) {
  std::string out;
  for (const char32_t c : Text) out += c <= 0xFF ? static_cast<char>(c) : '?';
  return out;
}

std::string ProgramFileName() {
  const std::string path = platform::ExecutablePath();
  return path.substr(path.find_last_of('/') + 1);
}

// WM_CLASS is of type STRING, in Latin-1: the instance is RESOURCE_NAME or the file's name, as
// the conventions have it, and the class is the program's own whatever its file is called, so a
// renamed copy still matches its desktop entry (StartupWMClass) and the user's resources.
void SetClass(::Window Id) {
  TConnection& x = Connection();
  const char* resource = std::getenv("RESOURCE_NAME");
  std::string name =
      EncodeLatin1(DecodeUtf8(resource && *resource ? std::string(resource) : ProgramFileName()));
  std::string className = "Midline";
  XClassHint classHint{name.data(), className.data()};
  XSetClassHint(x.Dpy, Id, &classHint);
}

// Where the window is placed and how big it is; a box's size is fixed.
void SetSizeHints(::Window Id, const TTopLevelArgs& T) {
  TConnection& x = Connection();
  const TForm& form = *T.Form;
  XSizeHints size{};
  size.x = form.Left;
  size.y = form.Top;
  size.width = std::max(1, form.Width);
  size.height = std::max(1, form.Height);
  if (T.Dialog) {
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.min_width = size.max_width = size.width;
    size.min_height = size.max_height = size.height;
  } else {
    // User-given, so that window managers put the frame where the layout says.
    size.flags = USPosition | PSize;
  }
  XSetWMNormalHints(x.Dpy, Id, &size);
}

// Every property a window manager reads, set once before the window is first shown.
void SetHints(::Window Id, const TTopLevelArgs& T) {
  TConnection& x = Connection();
  const TAtoms& a = x.Atoms;
  const TForm& form = *T.Form;
  SetName(Id, form.Caption);
  SetClass(Id);

  XWMHints wmHints{};
  wmHints.flags = InputHint | StateHint;
  wmHints.input = True;
  wmHints.initial_state = NormalState;
  XSetWMHints(x.Dpy, Id, &wmHints);
  SetSizeHints(Id, T);

  std::array<Atom, 2> protocols{a.WM_DELETE_WINDOW, a._NET_WM_PING};
  XSetWMProtocols(x.Dpy, Id, protocols.data(), protocols.size());

  char host[HOST_NAME_MAX + 1] = "";
  if (gethostname(host, sizeof host - 1) == 0) {
    XTextProperty machine{reinterpret_cast<unsigned char*>(host), XA_STRING, 8, std::strlen(host)};
    XSetWMClientMachine(x.Dpy, Id, &machine);
  }
  SetCardinals(Id, a._NET_WM_PID, XA_CARDINAL, {static_cast<long>(getpid())});

  if (T.Icon) {
    std::vector<long> icon{T.Icon->Width, T.Icon->Height};
    icon.insert(icon.end(), T.Icon->Pixels.begin(), T.Icon->Pixels.end());
    SetCardinals(Id, a._NET_WM_ICON, XA_CARDINAL, icon);
  }
  if (!T.Dialog) SetStartupId(Id);
  if (T.Dialog)
    SetCardinals(Id, a._NET_WM_WINDOW_TYPE, XA_ATOM,
                 {static_cast<long>(a._NET_WM_WINDOW_TYPE_DIALOG)});
  if (T.Owner) {
    XSetTransientForHint(x.Dpy, Id, T.Owner->Id);
    SetCardinals(Id, a._NET_WM_STATE, XA_ATOM, {static_cast<long>(a._NET_WM_STATE_MODAL)});
  }
}

TWindow* CreateTopLevelWindow(const TTopLevelArgs& T) {
  TConnection& x = Connection();
  TForm& Form = *T.Form;
  XSetWindowAttributes attributes{};
  // The server fills whatever is exposed with the form's colour; nothing drawn is kept.
  attributes.background_pixel = PixelOf(ColorToRGB(Form.Color));
  attributes.backing_store = NotUseful;
  attributes.bit_gravity = ForgetGravity;
  attributes.event_mask = kTopLevelEvents;
  // A box gets a thin edge of its own, so that it stands out even where no window manager frames
  // it; window managers that frame it take the edge away.
  attributes.border_pixel = SystemPixel(COLOR_WINDOWFRAME_INDEX);
  const unsigned border = T.Dialog ? 1 : 0;
  auto w = std::make_unique<TWindow>();
  w->Kind = T.Dialog ? TWindow::Dialog : TWindow::Form;
  w->CoreForm = &Form;
  w->Top = w.get();
  w->Owner = T.Owner;
  w->OuterWidth = w->ClientWidth = std::max(1, Form.Width);
  w->OuterHeight = w->ClientHeight = std::max(1, Form.Height);
  w->PlacedLeft = Form.Left;
  w->PlacedTop = Form.Top;
  w->Id = XCreateWindow(
      x.Dpy, x.Root, Form.Left, Form.Top, static_cast<unsigned>(w->ClientWidth),
      static_cast<unsigned>(w->ClientHeight), border, CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWBorderPixel | CWBackingStore | CWBitGravity | CWEventMask, &attributes);
  SetHints(w->Id, T);
  Register(w.get());
  ApplyCursor(x);
  return w.release();
}

// Long values of a format-32 property; empty when it is missing or of another type.
std::vector<long> ReadCardinals(::Window Id, Atom Property, Atom Type) {
  TConnection& x = Connection();
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(x.Dpy, Id, Property, 0, 1024, False, Type, &actualType, &format, &count,
                         &after, &data) == Success &&
      actualType == Type && format == 32) {
    const long* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

// Shrinks the client so that the window manager's frame and the client together have the outer
// size the layout gives. Once only: after that the size is the user's and the window manager's.
void FitToFrame(TWindow& W) {
  if (W.FittedToFrame) return;
  const std::vector<long> e = ReadCardinals(W.Id, Connection().Atoms._NET_FRAME_EXTENTS,
                                            XA_CARDINAL);  // left, right, top, bottom
  if (e.size() != 4) return;
  W.FittedToFrame = true;
  // Any client may write the extents: each is a 32-bit CARDINAL, which Xlib hands over
  // sign-extended, so the difference is taken in 64 bits and the client keeps a pixel.
  auto fit = [](int Outer, long A, long B) {
    const std::int64_t inner =
        std::int64_t{Outer} - static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B);
    return static_cast<int>(std::clamp<std::int64_t>(inner, 1, Outer));
  };
  const int width = fit(W.OuterWidth, e[0], e[1]);
  const int height = fit(W.OuterHeight, e[2], e[3]);
  W.FrameWidth = W.OuterWidth - width;
  W.FrameHeight = W.OuterHeight - height;
  if (width == W.ClientWidth && height == W.ClientHeight) return;
  W.ClientWidth = width;
  W.ClientHeight = height;
  XResizeWindow(Connection().Dpy, W.Id, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
}

bool IsFrameExtentsChange(const XEvent& E, ::Window Id) {
  return E.type == PropertyNotify && E.xproperty.window == Id &&
         E.xproperty.atom == Connection().Atoms._NET_FRAME_EXTENTS;
}

bool Supported(Atom Feature) {
  TConnection& x = Connection();
  const std::vector<long> supported = ReadCardinals(x.Root, x.Atoms._NET_SUPPORTED, XA_ATOM);
  return std::find(supported.begin(), supported.end(), static_cast<long>(Feature)) !=
         supported.end();
}

// Asks the window manager for the frame it will give the window, and waits a little for the
// answer, so that the window appears at its final size.
void RequestFrameExtents(TWindow& W) {
  TConnection& x = Connection();
  if (!WindowManagerRunning() || !Supported(x.Atoms._NET_REQUEST_FRAME_EXTENTS)) return;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = W.Id;
  request.xclient.message_type = x.Atoms._NET_REQUEST_FRAME_EXTENTS;
  request.xclient.format = 32;
  XSendEvent(x.Dpy, x.Root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
  XFlush(x.Dpy);
  const auto deadline = std::chrono::steady_clock::now() + kFrameExtentsTimeout;
  XEvent e;
  auto matches = [](Display*, XEvent* E, XPointer Id) {
    return Bool(IsFrameExtentsChange(*E, reinterpret_cast<::Window>(Id)));
  };
  while (!XCheckIfEvent(x.Dpy, &e, matches, reinterpret_cast<XPointer>(W.Id))) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{ConnectionNumber(x.Dpy), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  FitToFrame(W);
}

// Without a window manager nobody hands the keyboard to a new box: take it, as long as it is the
// program's own or nobody's (the root's focus follows the pointer, as PointerRoot's does).
void TakeFocus(TWindow& Dialog) {
  TConnection& x = Connection();
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(x.Dpy, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == x.Root || x.Windows.count(focus))
    XSetInputFocus(x.Dpy, Dialog.Id, RevertToPointerRoot, CurrentTime);
}

void GiveFocusBack(TWindow& Dialog) {
  TConnection& x = Connection();
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(x.Dpy, &focus, &revert);
  if (focus == Dialog.Id && Dialog.Owner)
    XSetInputFocus(x.Dpy, Dialog.Owner->Id, RevertToPointerRoot, CurrentTime);
}

TKey KeyOf(const XKeyEvent& E) {
  return linuxui::KeyOfKeysym(
      static_cast<std::uint32_t>(XLookupKeysym(const_cast<XKeyEvent*>(&E), 0)));
}

// The key as assistive technology is told it: the symbol the server's keymap gives the key with
// the event's modifiers and group (Shift, Lock, NumLock, a second layout), as toolkits take it.
// Not through XLookupString, whose first call sets up text conversion, which the program's first
// key would wait for.
TKeyEvent KeyEventOf(const XKeyEvent& E) {
  TKeyEvent event;
  event.Key = KeyOf(E);
  event.Pressed = E.type == KeyPress;
  KeySym symbol = NoSymbol;
  unsigned consumed = 0;
  if (!XkbLookupKeySym(E.display, static_cast<KeyCode>(E.keycode), E.state, &consumed, &symbol))
    symbol = NoSymbol;
  event.Symbol = static_cast<std::uint32_t>(symbol);
  event.Code = E.keycode;
  event.Modifiers = E.state & 0xff;
  event.Time = static_cast<std::uint32_t>(E.time);
  linuxui::SetText(event, symbol == NoSymbol ? nullptr : XKeysymToString(symbol));
  return event;
}

void ProtocolMessage(TForm& Form, const XClientMessageEvent& E) {
  TConnection& x = Connection();
  if (E.message_type != x.Atoms.WM_PROTOCOLS || E.format != 32) return;
  const auto protocol = static_cast<Atom>(E.data.l[0]);
  if (protocol == x.Atoms._NET_WM_PING) {
    // Answered in turn with the other events, so the sender knows all before it was handled.
    XEvent pong{};
    pong.xclient = E;
    pong.xclient.window = x.Root;
    XSendEvent(x.Dpy, x.Root, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
  } else if (protocol == x.Atoms.WM_DELETE_WINDOW) {
    events::CloseRequested(Form);
  }
}

// Another client destroyed a top-level window, and its children with it. A box counts as
// dismissed; without the form there is nothing left for the user, so the program ends.
void Destroyed(TWindow& W, TForm& Form) {
  TConnection& x = Connection();
  for (auto& [id, w] : x.Windows)
    if (w->Top == &W) Forget(*w);
  if (W.Kind == TWindow::Dialog) {
    events::CloseRequested(Form);
  } else {
    x.FormLost = "the window " + Form.Caption + " was destroyed by another program";
    x.QuitRequested = true;
  }
}

}  // namespace

void SetName(::Window Id, const std::string& Utf8) {
  TConnection& x = Connection();
  // WM_NAME in Latin-1 where the caption has no other characters, else as UTF-8, which window
  // managers that read only WM_NAME accept in practice; both well-formed whatever the bytes.
  const std::u32string text = DecodeUtf8(Utf8);
  const std::string utf8 = EncodeUtf8(text);
  const bool latin1 = IsLatin1(text);
  const std::string name = latin1 ? EncodeLatin1(text) : utf8;
  XChangeProperty(x.Dpy, Id, XA_WM_NAME, latin1 ? XA_STRING : x.Atoms.UTF8_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                  static_cast<int>(name.size()));
  XChangeProperty(x.Dpy, Id, x.Atoms._NET_WM_NAME, x.Atoms.UTF8_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
}

bool WindowManagerRunning() {
  TConnection& x = Connection();
  return !ReadCardinals(x.Root, x.Atoms._NET_SUPPORTING_WM_CHECK, XA_WINDOW).empty();
}

::Window CreateChild(TWindow& Parent, int Left, int Top, int Width, int Height,
                     const std::string& Name, long EventMask) {
  TConnection& x = Connection();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = SystemPixel(COLOR_BTNFACE_INDEX);
  attributes.backing_store = NotUseful;
  attributes.bit_gravity = ForgetGravity;
  attributes.event_mask = EventMask;
  const ::Window id = XCreateWindow(
      x.Dpy, Parent.Id, Left, Top, static_cast<unsigned>(std::max(1, Width)),
      static_cast<unsigned>(std::max(1, Height)), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWBackingStore | CWBitGravity | CWEventMask, &attributes);
  SetName(id, Name);
  XMapWindow(x.Dpy, id);  // shows once the form does
  return id;
}

void TopLevelEvent(TWindow& W, const XEvent& E) {
  TForm& form = *W.CoreForm;
  switch (E.type) {
    case KeyPress:
    case KeyRelease:
      events::Key(form, KeyEventOf(E.xkey));
      break;
    case FocusIn:
      // The window has the keyboard: what assistive technology announces as activation.
      if (E.xfocus.mode != NotifyGrab && E.xfocus.mode != NotifyUngrab &&
          E.xfocus.detail != NotifyPointer)
        events::Activated(form);
      break;
    case FocusOut:
      // Losing the keyboard forgets a Space held down, as losing the capture does.
      if (E.xfocus.mode != NotifyGrab && E.xfocus.mode != NotifyUngrab &&
          E.xfocus.detail != NotifyInferior && E.xfocus.detail != NotifyPointer)
        events::FocusLost(form);
      break;
    case ClientMessage:
      ProtocolMessage(form, E.xclient);
      break;
    case PropertyNotify:
      if (W.Kind == TWindow::Form && IsFrameExtentsChange(E, W.Id)) FitToFrame(W);
      break;
    case MapNotify:
      if (W.Kind == TWindow::Form) {
        Connection().FirstFrameShown = true;
        CompleteStartup(W.Id);
      }
      if (W.Kind == TWindow::Dialog) {
        // A box at start-up (a layout that cannot be read) waits for the user, not the server.
        linuxui::EndStartupDeadline();
        if (!WindowManagerRunning()) TakeFocus(W);
      }
      break;
    case DestroyNotify:
      if (E.xdestroywindow.window == W.Id) Destroyed(W, form);
      break;
    default:
      break;
  }
}

TWindow* CreateTopLevel(TForm& Form, bool Dialog, TWindow* Owner) {
  if (Dialog) return CreateTopLevelWindow({&Form, true, Owner, nullptr});
  // The icon first: a missing or broken one stops start-up before any window exists.
  const TIconImage icon = DecodeIcon(platform::Resource("MAINICON"), 32);
  return CreateTopLevelWindow({&Form, false, nullptr, &icon});
}

void ShowTopLevel(TWindow& W) {
  TConnection& x = Connection();
  if (W.Kind == TWindow::Form) RequestFrameExtents(W);
  XMapRaised(x.Dpy, W.Id);
  XFlush(x.Dpy);
}

void HideTopLevel(TWindow& W) {
  TConnection& x = Connection();
  if (W.Gone) return;
  if (W.Kind == TWindow::Dialog) GiveFocusBack(W);
  // Withdrawn, not just unmapped, so that a window manager lets go of it too.
  XWithdrawWindow(x.Dpy, W.Id, x.Screen);
  XFlush(x.Dpy);
}

void DestroyTopLevelOrControl(TWindow* W) noexcept {
  if (Connected()) {
    TConnection& x = Connection();
    Unregister(W);
    if (W->Draw) XftDrawDestroy(W->Draw);
    if (!W->Gone) XDestroyWindow(x.Dpy, W->Id);
  }
  delete W;
}

void RescaleTopLevel(TWindow& W) {
  TConnection& x = Connection();
  if (W.Gone) return;
  const TForm& form = *W.CoreForm;
  // The outer size is the layout's; the frame's share of it stays as the window manager told.
  W.OuterWidth = std::max(1, form.Width);
  W.OuterHeight = std::max(1, form.Height);
  W.ClientWidth = std::max(1, W.OuterWidth - W.FrameWidth);
  W.ClientHeight = std::max(1, W.OuterHeight - W.FrameHeight);
  XSizeHints size{};
  size.flags = USPosition | PSize;
  size.x = form.Left;
  size.y = form.Top;
  size.width = W.ClientWidth;
  size.height = W.ClientHeight;
  XSetWMNormalHints(x.Dpy, W.Id, &size);
  const auto width = static_cast<unsigned>(W.ClientWidth);
  const auto height = static_cast<unsigned>(W.ClientHeight);
  // Moved only where the rule moved it (to keep it on the screen): where the user put the
  // window it stays.
  if (form.Left != W.PlacedLeft || form.Top != W.PlacedTop) {
    W.PlacedLeft = form.Left;
    W.PlacedTop = form.Top;
    XMoveResizeWindow(x.Dpy, W.Id, W.PlacedLeft, W.PlacedTop, width, height);
  } else {
    XResizeWindow(x.Dpy, W.Id, width, height);
  }
  // In the colours of the scheme now (the system colours may be what changed), erased as a resize
  // erases, also where the size stayed (held to the screen at both densities).
  XSetWindowAttributes colors{};
  colors.background_pixel = PixelOf(ColorToRGB(form.Color));
  colors.border_pixel = SystemPixel(COLOR_WINDOWFRAME_INDEX);
  XChangeWindowAttributes(x.Dpy, W.Id, CWBackPixel | CWBorderPixel, &colors);
  XClearWindow(x.Dpy, W.Id);
  for (const auto& [id, c] : x.Windows) {
    if (c->Kind != TWindow::Child || c->Top != &W || c->Gone) continue;
    const TControl& control = *c->Control;
    XMoveResizeWindow(x.Dpy, id, control.Left, control.Top,
                      static_cast<unsigned>(std::max(1, control.Width)),
                      static_cast<unsigned>(std::max(1, control.Height)));
    XSetWindowAttributes face{};
    face.background_pixel = SystemPixel(COLOR_BTNFACE_INDEX);
    XChangeWindowAttributes(x.Dpy, id, CWBackPixel, &face);
    c->Dirty = true;
  }
}

TRect WorkAreaOf(TConnection& x) {
  const TRect screen{0, 0, DisplayWidth(x.Dpy, x.Screen), DisplayHeight(x.Dpy, x.Screen)};
  if (!WindowManagerRunning()) return screen;
  // The first desktop's: left, top, width, height. Any client may write it, so it is used only
  // where it lies on the screen.
  const std::vector<long> a = ReadCardinals(x.Root, x.Atoms._NET_WORKAREA, XA_CARDINAL);
  if (a.size() < 4) return screen;
  const TRect area{static_cast<int>(std::clamp<long>(a[0], 0, screen.Width)),
                   static_cast<int>(std::clamp<long>(a[1], 0, screen.Height)),
                   static_cast<int>(std::clamp<long>(a[2], 1, screen.Width)),
                   static_cast<int>(std::clamp<long>(a[3], 1, screen.Height))};
  if (area.Left + area.Width > screen.Width || area.Top + area.Height > screen.Height)
    return screen;
  return area;
}

// Where the client area's top-left is on the screen, and the size the program gave it.
std::optional<TRect> ClientBoundsOf(TWindow& W) {
  TConnection& x = Connection();
  int left = 0, top = 0;
  ::Window child = None;
  if (!XTranslateCoordinates(x.Dpy, W.Id, x.Root, 0, 0, &left, &top, &child)) return std::nullopt;
  return TRect{left, top, W.ClientWidth, W.ClientHeight};
}

}  // namespace x11
