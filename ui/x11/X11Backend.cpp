// SPDX-License-Identifier: MIT
// The X11 backend: the connection, its errors, colours, the pixel write, the event loop, and the
// window system object over them.
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/Form.h"
#include "ui/WindowEvents.h"
#include "ui/linux/Limits.h"
#include "ui/linux/StartupDeadline.h"
#include "ui/x11/X11.h"
#include "ui/x11/X11WindowSystem.h"

namespace x11 {
namespace {

TConnection* gConnection = nullptr;
// What stderr lines start with; a copy, since the application is gone when the last errors
// arrive during XCloseDisplay.
std::string gProgramName = "midline";
std::map<TRGB, unsigned long> gAllocatedPixels;  // for visuals that are not TrueColor

// X errors wait here until the events read before them are handled.
std::vector<XErrorEvent> gPendingErrors;
// The ids of windows another client destroyed, and of what was made on them.
std::set<XID> gGone;

void ReportError(Display* Dpy, const XErrorEvent& E) {
  // A paint on a window that is gone fails once per request: one line for the run of them.
  static std::tuple<int, int, int, XID> last;
  const auto fault =
      std::make_tuple(int{E.error_code}, int{E.request_code}, int{E.minor_code}, E.resourceid);
  if (std::exchange(last, fault) == fault) return;
  char text[160] = "";
  char request[80] = "";
  XGetErrorText(Dpy, E.error_code, text, sizeof text);
  const std::string code = std::to_string(E.request_code);
  XGetErrorDatabaseText(Dpy, "XRequest", code.c_str(), code.c_str(), request, sizeof request);
  std::fprintf(stderr, "%s: X error: %s in request %s (%d.%d) on resource 0x%lx\n",
               gProgramName.c_str(), text, request, E.request_code, E.minor_code, E.resourceid);
}

// Requests sent before the program learnt that another client destroyed their window fail at
// the server; its DestroyNotify comes before those errors, so once the events read so far are
// handled, such errors can be told from real faults and passed over.
int OnXError(Display* Dpy, XErrorEvent* E) {
  if (gConnection) {
    gPendingErrors.push_back(*E);
  } else {
    ReportError(Dpy, *E);
  }
  return 0;
}

void ReportPendingErrors(Display* Dpy) {
  for (const XErrorEvent& e : std::exchange(gPendingErrors, {}))
    if (!gGone.count(e.resourceid)) ReportError(Dpy, e);
}

// Xlib ends the process when this returns; end it ourselves with a message a person can use.
int OnIOError(Display* Dpy) {
  std::fprintf(stderr, "%s: lost the connection to the X server on %s\n", gProgramName.c_str(),
               DisplayString(Dpy));
  std::_Exit(1);
}

// Xlib refuses a screen the server does not have as it refuses a server that is not there: when
// the server without the screen's number answers, the screen is what is wrong. "" otherwise.
std::string MissingScreen(const std::string& Name) {
  const std::size_t colon = Name.rfind(':');
  const std::size_t dot = colon == std::string::npos ? colon : Name.find('.', colon);
  if (dot == std::string::npos) return "";
  Display* server = XOpenDisplay(Name.substr(0, dot).c_str());
  if (!server) return "";
  const int screens = ScreenCount(server);
  XCloseDisplay(server);
  const std::string has =
      screens == 1 ? "only screen 0" : "screens 0 to " + std::to_string(screens - 1);
  return "the X server there has no screen " + Name.substr(dot + 1) + " (it has " + has +
         "; the number after the dot in DISPLAY names the screen)";
}

TAtoms InternAtoms(Display* Dpy, int Screen) {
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
      {"_NET_WORKAREA", &TAtoms::_NET_WORKAREA},
      {"MANAGER", &TAtoms::MANAGER},
      {"_XSETTINGS_SETTINGS", &TAtoms::_XSETTINGS_SETTINGS},
      {"_XSETTINGS_S", &TAtoms::_XSETTINGS_S},  // and the screen's number
  };
  std::array<char*, std::size(kNames)> names{};
  std::array<Atom, std::size(kNames)> found{};
  std::string selection = "_XSETTINGS_S" + std::to_string(Screen);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = const_cast<char*>(kNames[i].first);
  names.back() = selection.data();
  XInternAtoms(Dpy, names.data(), static_cast<int>(names.size()), False, found.data());
  TAtoms atoms{};
  for (std::size_t i = 0; i < names.size(); ++i) atoms.*kNames[i].second = found[i];
  return atoms;
}

// One colour channel scaled into a TrueColor mask.
unsigned long Channel(unsigned Value, unsigned long Mask) {
  if (!Mask) return 0;
  int shift = 0;
  while (!((Mask >> shift) & 1)) ++shift;
  const unsigned long max = Mask >> shift;
  return ((Value * max + 127) / 255) << shift;
}

// Painting handles a message too: each paint is dispatched, a failure in it shown, and the loop
// goes on. Windows come and go while painting (an error box is one), so over a copy of the table.
void PaintDirty() {
  TConnection& x = Connection();
  std::vector<::Window> dirty;  // ids, not records: a record may be gone by its turn
  for (const auto& [id, w] : x.Windows)
    if (w->Dirty && !w->Gone) dirty.push_back(id);
  for (::Window id : dirty)
    if (auto it = x.Windows.find(id); it != x.Windows.end() && it->second->Dirty)
      PaintControl(*it->second);
}

void DispatchEvent(XEvent& E) {
  TConnection& x = Connection();
  if (E.type == MappingNotify) {
    XRefreshKeyboardMapping(&E.xmapping);
    return;
  }
  if (DensityEvent(E)) return;
  auto it = x.Windows.find(E.xany.window);
  if (it == x.Windows.end()) return;
  TWindow& w = *it->second;
  if (w.Kind == TWindow::Child) {
    ControlEvent(w, E);
  } else {
    TopLevelEvent(w, E);
  }
}

// Start-up ends, and what waits for the first frame is posted, once nothing else is left to do
// after the form was mapped; false while the server still has events for it.
bool ReleaseAfterFirstFrame() {
  TConnection& x = Connection();
  if (!x.FirstFrameShown || x.StartupOver) return true;
  // On the screen, not only sent: once the server has answered it has drawn everything before.
  // The answer may bring the mapping's exposures, which are painted first.
  XSync(x.Dpy, False);
  if (XPending(x.Dpy) > 0) return false;
  x.StartupOver = true;
  linuxui::EndStartupDeadline();
  x.Clients.FirstFrameShown();
  return true;
}

// Blocks until the server or a watched descriptor has something, or a watch's deadline has
// come; does not block with anything posted. Never spins.
void Wait(Display* Dpy) {
  TConnection& x = Connection();
  std::vector<pollfd> fds{{ConnectionNumber(Dpy), POLLIN, 0}};
  const int timeout = x.Clients.PrepareWait(fds);
  while (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
  }
  x.Clients.Dispatch(fds, 1);
}

}  // namespace

TConnection& Connection() {
  if (!gConnection) throw EInvalidOperation("The X11 backend is not connected");
  return *gConnection;
}

bool Connected() {
  return gConnection != nullptr;
}

namespace {

unsigned long ComputePixel(TConnection& x, TRGB Color) {
  Visual* v = x.Vis;
  // Only TrueColor pixels are colours by themselves; a DirectColor pixel, like a PseudoColor one,
  // indexes a colormap whose cells hold whatever was stored in them.
  if (v->c_class == TrueColor)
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
  TConnection& x = Connection();
  // The canvas asks for one colour hundreds of times in a row.
  if (x.LastPixel && x.LastPixel->first == Color) return x.LastPixel->second;
  const unsigned long pixel = ComputePixel(x, Color);
  x.LastPixel.emplace(Color, pixel);
  return pixel;
}

unsigned long SystemPixel(int Index) {
  return PixelOf(SystemColors()[Index]);
}

void Register(TWindow* W) {
  Connection().Windows[W->Id] = W;
}
void Unregister(TWindow* W) {
  Connection().Windows.erase(W->Id);
}

void RunUntil(const std::function<bool()>& Done) {
  TConnection& x = Connection();
  // The outermost loop is the application's; the inner ones are modal boxes'.
  static int depth = 0;
  struct TDepth {
    TDepth() { ++depth; }
    ~TDepth() { --depth; }
  } nested;
  while (!x.QuitRequested && !Done()) {
    if (XPending(x.Dpy) == 0) {
      // Idle: what was posted runs first, so that what it invalidates is painted before the wait.
      if (x.Clients.RunPosted() && (x.QuitRequested || Done())) break;
      ReportPendingErrors(x.Dpy);
      PaintDirty();
      XFlush(x.Dpy);
      if (XPending(x.Dpy) == 0 && ReleaseAfterFirstFrame()) Wait(x.Dpy);
      continue;
    }
    XEvent e;
    XNextEvent(x.Dpy, &e);
    DispatchEvent(e);
  }
  PaintDirty();
  XFlush(x.Dpy);
  ReportPendingErrors(x.Dpy);
  // Without its form the program cannot go on: the application's loop ends in a failure.
  if (depth == 1 && !x.FormLost.empty()) throw EWindowLost(x.FormLost);
}

XftDraw* TextSurface(TWindow& W) {
  if (!W.Draw) {
    TConnection& x = Connection();
    W.Draw = XftDrawCreate(x.Dpy, W.Id, x.Vis, x.Cmap);
    if (!W.Draw)
      throw EOutOfResources(
          "Cannot draw text: Xft could make no surface to draw it on (the X server may be out of "
          "resources)");
  }
  return W.Draw;
}

void ForgetForeign(XID Id) {
  gGone.insert(Id);
}

void Forget(TWindow& W) {
  W.Gone = true;
  gGone.insert(W.Id);
  if (W.Draw) gGone.insert(XftDrawPicture(W.Draw));
}

namespace {

void Connect() {
  gProgramName = events::ProgramTitle();
  // First, as it loads Xlib.
  if (auto why = WhyUnreachable())
    throw EOutOfResources("Cannot open display: " + *why +
                          " (run the program inside an X session)");
  // Before connecting, so that no error of the connection itself goes unreported.
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIOError);
  const std::string name = XDisplayName(nullptr);
  // A server that takes the connection and then says nothing, at any point before the first
  // frame, would hold start-up for ever.
  linuxui::ArmStartupDeadline(gProgramName + ": Cannot open display '" + name +
                              "': the X server there " + linuxui::NotAnswered("an X server"));
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    const std::string screen = MissingScreen(name);
    linuxui::EndStartupDeadline();
    UnloadLibraries();
    if (const std::string why = linuxui::NoFileLeft(); !why.empty())
      throw EOutOfResources("Cannot open display '" + name + "': " + why);
    if (!screen.empty()) throw EOutOfResources("Cannot open display '" + name + "': " + screen);
    throw EOutOfResources("Cannot open display '" + name +
                          "': no X server answered there, or it refused the connection");
  }
  auto* x = new TConnection;
  x->Dpy = dpy;
  x->Screen = DefaultScreen(dpy);
  x->Root = RootWindow(dpy, x->Screen);
  x->Vis = DefaultVisual(dpy, x->Screen);
  x->Cmap = DefaultColormap(dpy, x->Screen);
  x->Atoms = InternAtoms(dpy, x->Screen);
  x->Pen = XCreateGC(dpy, x->Root, 0, nullptr);
  // Space clicks on its release: a held key must not send a release with every repeat.
  XkbSetDetectableAutoRepeat(dpy, True, nullptr);
  gConnection = x;
  StartDensity(*x);
}

void Disconnect() noexcept {
  linuxui::EndStartupDeadline();
  if (!gConnection) return;
  CloseFonts();
  Display* dpy = gConnection->Dpy;
  XFreeGC(dpy, gConnection->Pen);
  XSync(dpy, False);
  ReportPendingErrors(dpy);
  delete gConnection;
  gConnection = nullptr;
  gAllocatedPixels.clear();
  gGone.clear();
  XCloseDisplay(dpy);
}

void SetPixel(TWindow& W, int X, int Y, TRGB Color) {
  // The protocol carries 16-bit coordinates: a farther position would wrap around into the
  // window, so drop it here as the server drops every other one outside the window.
  if (X < -32768 || X > 32767 || Y < -32768 || Y > 32767) return;
  TConnection& x = x11::Connection();
  // Xlib keeps the GC's values and sends a change only when the colour differs.
  XSetForeground(x.Dpy, x.Pen, PixelOf(Color));
  XDrawPoint(x.Dpy, W.Id, x.Pen, X, Y);
}

class TX11 : public TWindowSystem {
 public:
  ~TX11() override { x11::Disconnect(); }

  const char* Name() const override { return "x11"; }

  void Connect() override {
    x11::Connect();
    try {
      CheckFontsAvailable();
    } catch (...) {
      x11::Disconnect();
      throw;
    }
  }
  void Disconnect() noexcept override { x11::Disconnect(); }

  TNativeWindow* CreateForm(TForm& Form) override { return CreateTopLevel(Form, false, nullptr); }
  TNativeWindow* CreateDialog(TForm& Box, TForm* Owner) override {
    TNativeWindow* owner = Owner ? Owner->Handle() : nullptr;
    return CreateTopLevel(Box, true, owner ? &OurWindow(*owner) : nullptr);
  }
  TNativeWindow* CreateControl(TNativeWindow& Parent, TControl& Control,
                               TControlKind Kind) override {
    return CreateControlWindow(OurWindow(Parent), Control, Kind);
  }
  void DestroyWindow(TNativeWindow* W) noexcept override {
    if (W) DestroyTopLevelOrControl(&OurWindow(*W));
  }
  void ShowForm(TNativeWindow& W) override { ShowTopLevel(OurWindow(W)); }
  void HideForm(TNativeWindow& W) override { HideTopLevel(OurWindow(W)); }
  void Rescaled(TNativeWindow& Form) override { RescaleTopLevel(OurWindow(Form)); }
  void Invalidate(TNativeWindow& W) override { OurWindow(W).Dirty = true; }
  void SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) override {
    x11::SetPixel(OurWindow(Form), X, Y, Color);
  }

  void RunUntil(const std::function<bool()>& Done) override { x11::RunUntil(Done); }
  void Quit() override {
    if (gConnection) gConnection->QuitRequested = true;
  }
  void Post(TCallback Callback) override { Connection().Clients.Post(std::move(Callback)); }
  bool Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady) override {
    Connection().Clients.Watch(Fd, std::move(WaitFor), std::move(OnReady));
    return true;
  }
  void Unwatch(int Fd) override {
    if (gConnection) gConnection->Clients.Unwatch(Fd);
  }
  void AfterFirstFrame(TCallback Callback) override {
    Connection().Clients.AfterFirstFrame(std::move(Callback));
  }

  int ScreenPixelsPerInch() override { return Connection().PixelsPerInch; }
  TFontMetrics FontMetrics(const TFont& Font) override {
    XftFont* font = FontFor(Font);
    return {font->ascent, font->descent};
  }
  int TextWidth(const TFont& Font, std::string_view Text) override {
    return x11::TextWidth(FontFor(Font), Text);
  }
  std::optional<TRect> ClientBounds(TNativeWindow& Form) override {
    return ClientBoundsOf(OurWindow(Form));
  }
  std::optional<TSize> ScreenSize() override {
    TConnection& x = Connection();
    return TSize{DisplayWidth(x.Dpy, x.Screen), DisplayHeight(x.Dpy, x.Screen)};
  }
  std::optional<TRect> WorkArea() override { return WorkAreaOf(Connection()); }
  std::string AccessibilityBusAddress() override { return PublishedAccessibilityBus(); }
};

}  // namespace

std::optional<std::string> WhyUnreachable() {
  // Said without loading a library: the Wayland session's case when it has no X server.
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return "DISPLAY is not set";
  // The libraries only now, when there is a server to try; LoadLibraries leaves none of them
  // loaded when one fails.
  return LoadLibraries();
}

std::unique_ptr<TWindowSystem> Create() {
  return std::make_unique<TX11>();
}

}  // namespace x11
