// The X11 backend: the connection, its errors, colours, the pixel write and the event loop.
#include <X11/XKBlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/Application.h"
#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/x11/A11yGlue.h"
#include "ui/atspi/Bridge.h"
#include "ui/x11/X11.h"

namespace x11 {
namespace {

TConnection* gConnection = nullptr;
// What stderr lines start with; kept apart from Application, which is gone when the last
// errors arrive during XCloseDisplay.
std::string gProgramName = "midline";
std::map<TRGB, unsigned long> gAllocatedPixels;  // for visuals that are not TrueColor

int OnXError(Display* Dpy, XErrorEvent* E) {
  // A paint on a window that is gone fails once per request: one line for the run of them.
  static std::tuple<int, int, int, XID> last;
  const auto fault =
      std::make_tuple(int{E->error_code}, int{E->request_code}, int{E->minor_code}, E->resourceid);
  if (std::exchange(last, fault) == fault) return 0;
  char text[160] = "";
  char request[80] = "";
  XGetErrorText(Dpy, E->error_code, text, sizeof text);
  const std::string code = std::to_string(E->request_code);
  XGetErrorDatabaseText(Dpy, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
  std::fprintf(stderr, "%s: X error: %s in request %s (%d.%d) on resource 0x%lx\n",
               gProgramName.c_str(), text, request, E->request_code, E->minor_code, E->resourceid);
  return 0;
}

// Xlib ends the process when this returns; end it ourselves with a message a person can use.
int OnIOError(Display* Dpy) {
  std::fprintf(stderr, "%s: lost the connection to the X server on %s\n", gProgramName.c_str(),
               DisplayString(Dpy));
  std::_Exit(1);
}

TAtoms InternAtoms(Display* Dpy) {
  static constexpr std::pair<const char*, Atom TAtoms::*> kNames[] = {
      {"WM_PROTOCOLS", &TAtoms::WM_PROTOCOLS},
      {"WM_DELETE_WINDOW", &TAtoms::WM_DELETE_WINDOW},
      {"UTF8_STRING", &TAtoms::UTF8_STRING},
      {"_NET_WM_NAME", &TAtoms::_NET_WM_NAME},
      {"_NET_WM_PID", &TAtoms::_NET_WM_PID},
      {"_NET_WM_ICON", &TAtoms::_NET_WM_ICON},
      {"_NET_WM_PING", &TAtoms::_NET_WM_PING},
      {"_NET_FRAME_EXTENTS", &TAtoms::_NET_FRAME_EXTENTS},
      {"_NET_REQUEST_FRAME_EXTENTS", &TAtoms::_NET_REQUEST_FRAME_EXTENTS},
      {"_NET_SUPPORTING_WM_CHECK", &TAtoms::_NET_SUPPORTING_WM_CHECK},
      {"_NET_SUPPORTED", &TAtoms::_NET_SUPPORTED},
      {"_NET_WM_WINDOW_TYPE", &TAtoms::_NET_WM_WINDOW_TYPE},
      {"_NET_WM_WINDOW_TYPE_DIALOG", &TAtoms::_NET_WM_WINDOW_TYPE_DIALOG},
      {"_NET_WM_STATE", &TAtoms::_NET_WM_STATE},
      {"_NET_WM_STATE_MODAL", &TAtoms::_NET_WM_STATE_MODAL},
  };
  std::array<char*, std::size(kNames)> names{};
  std::array<Atom, std::size(kNames)> found{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = const_cast<char*>(kNames[i].first);
  XInternAtoms(Dpy, names.data(), static_cast<int>(names.size()), False, found.data());
  TAtoms atoms{};
  for (std::size_t i = 0; i < names.size(); ++i) atoms.*kNames[i].second = found[i];
  return atoms;
}

// Xft.dpi from the resource database, as desktops set it; 96 when unset or unreadable.
int ReadPixelsPerInch(Display* Dpy) {
  const char* resources = XResourceManagerString(Dpy);
  if (!resources) return 96;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  int dpi = 96;
  char* type = nullptr;
  XrmValue value{};
  if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    char* end = nullptr;
    const double d = std::strtod(value.addr, &end);
    if (end != value.addr && d >= 24 && d <= 2400) dpi = static_cast<int>(std::lround(d));
  }
  if (db) XrmDestroyDatabase(db);
  return dpi;
}

// One colour channel scaled into a TrueColor mask.
unsigned long Channel(unsigned Value, unsigned long Mask) {
  if (!Mask) return 0;
  int shift = 0;
  while (!((Mask >> shift) & 1)) ++shift;
  const unsigned long max = Mask >> shift;
  return ((Value * max + 127) / 255) << shift;
}

void Paint(Window& W) {
  W.Dirty = false;
  if (W.Kind == Window::Button) PaintButton(W), FramePainted();
  if (W.Kind == Window::Label) PaintLabel(W);
}

// Painting handles a message too: a failure in it is shown, and the loop goes on.
void PaintDirty() {
  for (auto& [id, w] : X().Windows)
    if (w->Dirty) Application->Dispatch([&] { Paint(*w); });
}

bool IsInput(int Type) {
  return Type == ButtonPress || Type == ButtonRelease || Type == MotionNotify || Type == KeyPress ||
         Type == KeyRelease;
}

void DispatchEvent(XEvent& E) {
  TConnection& x = X();
  if (E.type == MappingNotify) {
    XRefreshKeyboardMapping(&E.xmapping);
    return;
  }
  auto it = x.Windows.find(E.xany.window);
  if (it == x.Windows.end()) return;
  Window& w = *it->second;
  // A message box is up: the rest of the program takes no input, as a disabled window would.
  if (x.Modal && w.Top != x.Modal && IsInput(E.type)) return;
  switch (w.Kind) {
    case Window::Form:
    case Window::Dialog:
      FormEvent(w, E);
      break;
    case Window::Button:
      ButtonEvent(w, E);
      break;
    case Window::Label:
      LabelEvent(w, E);
      break;
  }
}

// Blocks until the server sends something; never spins.
void WaitForServer(Display* Dpy) {
  std::vector<pollfd> fds{{ConnectionNumber(Dpy), POLLIN, 0}};
  AddWatched(fds);
  while (poll(fds.data(), fds.size(), HasIdle() ? 0 : -1) < 0 && errno == EINTR) {
  }
  RunWatched(fds);
}

}  // namespace

TConnection& X() {
  if (!gConnection) throw EInvalidOperation("The X11 backend is not connected");
  return *gConnection;
}

namespace {

unsigned long ComputePixel(TConnection& x, TRGB Color) {
  Visual* v = x.Vis;
  if (v->c_class == TrueColor || v->c_class == DirectColor)
    return Channel(GetRValue(Color), v->red_mask) | Channel(GetGValue(Color), v->green_mask) |
           Channel(GetBValue(Color), v->blue_mask);
  if (auto it = gAllocatedPixels.find(Color); it != gAllocatedPixels.end()) return it->second;
  XColor c{};
  c.red = static_cast<unsigned short>(GetRValue(Color) * 257);
  c.green = static_cast<unsigned short>(GetGValue(Color) * 257);
  c.blue = static_cast<unsigned short>(GetBValue(Color) * 257);
  // A full colormap gives the nearest the server has: black or white, never a failure.
  const unsigned long pixel = XAllocColor(x.Dpy, x.Cmap, &c) ? c.pixel
                                                             : (c.red + c.green + c.blue > 3 * 32767
                                                                    ? WhitePixel(x.Dpy, x.Screen)
                                                                    : BlackPixel(x.Dpy, x.Screen));
  return gAllocatedPixels[Color] = pixel;
}

}  // namespace

unsigned long PixelOf(TRGB Color) {
  TConnection& x = X();
  // The canvas asks for one colour hundreds of times in a row.
  if (x.LastPixel && x.LastPixel->first == Color) return x.LastPixel->second;
  const unsigned long pixel = ComputePixel(x, Color);
  x.LastPixel.emplace(Color, pixel);
  return pixel;
}

unsigned long SystemPixel(int Index) {
  return PixelOf(backend::SystemColor(Index));
}

void Register(Window* W) {
  X().Windows[W->Id] = W;
}
void Unregister(Window* W) {
  X().Windows.erase(W->Id);
}

void RunUntil(const std::function<bool()>& Done) {
  TConnection& x = X();
  while (!x.QuitRequested && !Done()) {
    if (XPending(x.Dpy) == 0) {
      PaintDirty();
      XFlush(x.Dpy);
      RunIdle();
      XFlush(x.Dpy);
      if (XPending(x.Dpy) == 0) WaitForServer(x.Dpy);
      continue;
    }
    XEvent e;
    XNextEvent(x.Dpy, &e);
    DispatchEvent(e);
  }
  PaintDirty();
  XFlush(x.Dpy);
}

}  // namespace x11

namespace backend {

using namespace x11;

void Initialize() {
  gProgramName = Application ? Application->Title : DefaultTitle(ExecutablePath());
  // Before connecting, so that no error of the connection itself goes unreported.
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIOError);
  // A write to a server that has gone must reach the I/O error handler and its message, not end
  // the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string name = XDisplayName(nullptr);
  if (name.empty())
    throw EOutOfResources(
        "Cannot open display: DISPLAY is not set (run the program inside an X session)");
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy)
    throw EOutOfResources("Cannot open display '" + name +
                          "': no X server answered there, or it refused the connection");
  auto* x = new TConnection;
  x->Dpy = dpy;
  x->Screen = DefaultScreen(dpy);
  x->Root = RootWindow(dpy, x->Screen);
  x->Vis = DefaultVisual(dpy, x->Screen);
  x->Cmap = DefaultColormap(dpy, x->Screen);
  x->Atoms = InternAtoms(dpy);
  x->PixelsPerInch = ReadPixelsPerInch(dpy);
  x->Pen = XCreateGC(dpy, x->Root, 0, nullptr);
  // Space clicks on its release: a held key must not send a release with every repeat.
  XkbSetDetectableAutoRepeat(dpy, True, nullptr);
  gConnection = x;
  try {
    CheckFontsAvailable();
  } catch (...) {
    Finalize();
    throw;
  }
}

bool Connected() {
  return gConnection != nullptr;
}

void Finalize() {
  atspi::Stop();
  if (!gConnection) return;
  CloseFonts();
  Display* dpy = gConnection->Dpy;
  XFreeGC(dpy, gConnection->Pen);
  delete gConnection;
  gConnection = nullptr;
  gAllocatedPixels.clear();
  XCloseDisplay(dpy);
}

void Invalidate(Window* W) {
  W->Dirty = true;
}

void SetPixel(Window* W, int X, int Y, TRGB Color) {
  // The protocol carries 16-bit coordinates: a farther position would wrap around into the
  // window, so drop it here as the server drops every other one outside the window.
  if (X < -32768 || X > 32767 || Y < -32768 || Y > 32767) return;
  TConnection& x = x11::X();
  // Xlib keeps the GC's values and sends a change only when the colour differs.
  XSetForeground(x.Dpy, x.Pen, PixelOf(Color));
  XDrawPoint(x.Dpy, W->Id, x.Pen, X, Y);
}

void RunLoop() {
  StartBridge();
  RunUntil([] { return false; });
}

void Quit() {
  if (gConnection) gConnection->QuitRequested = true;
}

std::string_view Resource(std::string_view Name) {
  if (auto embedded = FindEmbeddedResource(Name)) return *embedded;
  throw EResNotFound("Resource " + std::string(Name) + " not found");
}

std::string ExecutablePath() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return "midline";
  path.resize(static_cast<std::size_t>(n));
  return path;
}

int ScreenPixelsPerInch() {
  return x11::X().PixelsPerInch;
}

int TextHeight(const TFont& Font) {
  XftFont* font = FontFor(Font);
  return font->ascent + font->descent;
}

TRGB SystemColor(int Index) {
  return ClassicSystemColor(Index);
}

}  // namespace backend
