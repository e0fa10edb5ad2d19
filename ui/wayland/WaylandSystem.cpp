// SPDX-License-Identifier: MIT
// The Wayland backend: the connection and its errors, the globals, the seat (pointer, touch
// screen and keyboard) and the event loop.
#include "ui/wayland/Libraries.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Control.h"
#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/linux/KeyText.h"
#include "ui/linux/Keys.h"
#include "ui/linux/Limits.h"
#include "ui/linux/StartupDeadline.h"
#include "ui/wayland/Cursors.h"
#include "ui/wayland/Wayland.h"
#include "ui/wayland/WaylandSystem.h"

namespace wayland {
namespace {

TWaylandSystem* gSystem = nullptr;

// The connection handed down in WAYLAND_SOCKET, which libwayland takes instead of any socket (and
// removes from the environment once it has): "WAYLAND_SOCKET=N", or "" when there is none.
std::string gInherited;

// The socket WAYLAND_DISPLAY names (or the default one), or the inherited one, for messages.
std::string SocketName() {
  if (!gInherited.empty()) return gInherited;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";
}

// The decimal number Text starts with, as strtol reads one (blanks, a sign, digits), where Whole
// also nothing after it; nullopt if there is none or it does not fit. Read here rather than by
// strtol, whose entry point a newer C library's headers move, so that one program runs on the
// older library too.
std::optional<long> DecimalNumber(std::string_view Text, bool Whole) {
  std::size_t start = 0;
  while (start < Text.size() && std::isspace(static_cast<unsigned char>(Text[start]))) ++start;
  if (start < Text.size() && Text[start] == '+' && start + 1 < Text.size() &&
      Text[start + 1] != '-')
    ++start;
  long value = 0;
  const auto [end, error] = std::from_chars(Text.data() + start, Text.data() + Text.size(), value);
  if (error != std::errc{} || (Whole && end != Text.data() + Text.size())) return std::nullopt;
  return value;
}

// What is wrong with the descriptor WAYLAND_SOCKET names, as libwayland would find it; "" if
// nothing is.
std::string InheritedSocketProblem(const std::string& Value) {
  const std::optional<long> fd = DecimalNumber(Value, true);
  if (!fd || *fd < 0 || *fd > INT_MAX)
    return "WAYLAND_SOCKET is '" + ValidUtf8(Value) + "', which is no descriptor number";
  if (fcntl(static_cast<int>(*fd), F_GETFD) == -1)
    return "WAYLAND_SOCKET names descriptor " + Value + ", which the program was not given open";
  return "";
}

// When the connection start-up goes on with was made: its deadline runs from there.
std::optional<linuxui::TWaitClock> gConnected;

// libwayland writes its own lines to stderr (a protocol error's text, a broken connection); the
// program says what failed in one line of its own, so they are kept, the last one, for that.
std::string gLibraryLog;

void KeepLibraryLog(const char* Format, va_list Arguments) {
  char line[512];
  std::vsnprintf(line, sizeof line, Format, Arguments);
  gLibraryLog = line;
  while (!gLibraryLog.empty() && gLibraryLog.back() == '\n') gLibraryLog.pop_back();
}

// ---- listeners: each hands its event to the window system ----

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t Version) {
  static_cast<TWaylandSystem*>(Data)->Global(Registry, Name, Interface, Version);
}
void OnGlobalRemove(void* Data, wl_registry*, std::uint32_t Name) {
  static_cast<TWaylandSystem*>(Data)->GlobalRemove(Name);
}
const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}
void OnOutputMode(void* Data, wl_output* Output, uint32_t Flags, int32_t Width, int32_t Height,
                  int32_t) {
  if (Flags & WL_OUTPUT_MODE_CURRENT)
    static_cast<TWaylandSystem*>(Data)->OutputMode(Output, Width, Height);
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* Data, wl_output* Output, int32_t Scale) {
  static_cast<TWaylandSystem*>(Data)->OutputScale(Output, Scale);
}
const wl_output_listener kOutput{OnOutputGeometry, OnOutputMode, OnOutputDone,
                                 OnOutputScale,    nullptr,      nullptr};

void OnShmFormat(void*, wl_shm*, uint32_t) {}
const wl_shm_listener kShm{OnShmFormat};

void OnSeatCapabilities(void* Data, wl_seat*, uint32_t Caps) {
  static_cast<TWaylandSystem*>(Data)->SeatCapabilities(Caps);
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat{OnSeatCapabilities, OnSeatName};

void OnPointerEnter(void* Data, wl_pointer*, uint32_t Serial, wl_surface* Surface, wl_fixed_t X,
                    wl_fixed_t Y) {
  static_cast<TWaylandSystem*>(Data)->PointerEnter(Serial, Surface, wl_fixed_to_double(X),
                                                   wl_fixed_to_double(Y));
}
void OnPointerLeave(void* Data, wl_pointer*, uint32_t, wl_surface* Surface) {
  static_cast<TWaylandSystem*>(Data)->PointerLeave(Surface);
}
void OnPointerMotion(void* Data, wl_pointer*, uint32_t, wl_fixed_t X, wl_fixed_t Y) {
  static_cast<TWaylandSystem*>(Data)->PointerMotion(wl_fixed_to_double(X), wl_fixed_to_double(Y));
}
void OnPointerButton(void* Data, wl_pointer*, uint32_t Serial, uint32_t Time, uint32_t Button,
                     uint32_t State) {
  static_cast<TWaylandSystem*>(Data)->PointerButton(Serial, Time, Button,
                                                    State == WL_POINTER_BUTTON_STATE_PRESSED);
}
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
// Set member by member: newer Wayland headers add events (the axis' relative direction,
// wl_pointer 9) that stay null here, as the seat is bound at a version that never sends them.
const wl_pointer_listener kPointer = [] {
  wl_pointer_listener listener{};
  listener.enter = OnPointerEnter;
  listener.leave = OnPointerLeave;
  listener.motion = OnPointerMotion;
  listener.button = OnPointerButton;
  listener.axis = OnPointerAxis;
  listener.frame = OnPointerFrame;
  listener.axis_source = OnPointerAxisSource;
  listener.axis_stop = OnPointerAxisStop;
  listener.axis_discrete = OnPointerAxisDiscrete;
  listener.axis_value120 = OnPointerAxisValue120;
  return listener;
}();

// The touch screen: each event as it comes; a frame groups nothing the click rule needs, and
// neither the touch point's shape nor its orientation matters.
void OnTouchDown(void* Data, wl_touch*, uint32_t Serial, uint32_t Time, wl_surface* Surface,
                 int32_t Id, wl_fixed_t X, wl_fixed_t Y) {
  static_cast<TWaylandSystem*>(Data)->TouchDown(Serial, Time, Surface, Id, wl_fixed_to_double(X),
                                                wl_fixed_to_double(Y));
}
void OnTouchUp(void* Data, wl_touch*, uint32_t Serial, uint32_t, int32_t Id) {
  static_cast<TWaylandSystem*>(Data)->TouchUp(Serial, Id);
}
void OnTouchMotion(void* Data, wl_touch*, uint32_t, int32_t Id, wl_fixed_t X, wl_fixed_t Y) {
  static_cast<TWaylandSystem*>(Data)->TouchMotion(Id, wl_fixed_to_double(X), wl_fixed_to_double(Y));
}
void OnTouchFrame(void*, wl_touch*) {}
void OnTouchCancel(void* Data, wl_touch*) {
  static_cast<TWaylandSystem*>(Data)->TouchCancel();
}
void OnTouchShape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchOrientation(void*, wl_touch*, int32_t, wl_fixed_t) {}
const wl_touch_listener kTouch{OnTouchDown,   OnTouchUp,    OnTouchMotion,     OnTouchFrame,
                               OnTouchCancel, OnTouchShape, OnTouchOrientation};

void OnKeymap(void* Data, wl_keyboard*, uint32_t Format, int32_t Fd, uint32_t Size) {
  static_cast<TWaylandSystem*>(Data)->Keymap(Fd, Size, Format);
}
void OnKeyboardEnter(void* Data, wl_keyboard*, uint32_t, wl_surface* Surface, wl_array*) {
  static_cast<TWaylandSystem*>(Data)->KeyboardEnter(Surface);
}
void OnKeyboardLeave(void* Data, wl_keyboard*, uint32_t, wl_surface* Surface) {
  static_cast<TWaylandSystem*>(Data)->KeyboardLeave(Surface);
}
void OnKey(void* Data, wl_keyboard*, uint32_t, uint32_t Time, uint32_t Key, uint32_t State) {
  static_cast<TWaylandSystem*>(Data)->KeyboardKey(Key, State == WL_KEYBOARD_KEY_STATE_PRESSED,
                                                  Time);
}
void OnModifiers(void* Data, wl_keyboard*, uint32_t, uint32_t Depressed, uint32_t Latched,
                 uint32_t Locked, uint32_t Group) {
  static_cast<TWaylandSystem*>(Data)->KeyboardModifiers(Depressed, Latched, Locked, Group);
}
// The program repeats no key: a key held down is one press, whatever the compositor's rate.
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboard{OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                     OnKey,    OnModifiers,     OnRepeatInfo};

void OnFrameDone(void* Data, wl_callback* Callback, uint32_t) {
  wl_callback_destroy(Callback);
  static_cast<TWaylandSystem*>(Data)->FrameDone();
}
const wl_callback_listener kFrameDone{OnFrameDone};

// libxkbcommon follows a failed allocation while it compiles a keymap, and the process dies of
// it: the keymap waits (keys do nothing) until 1 MiB can be had, room to spare over what a
// desktop keymap takes to compile.
bool RoomToCompileKeymap() {
  return linuxui::AddressSpaceLeft(1 << 20);
}

// The key the core acts on at a place on the keyboard (its Linux input code), whatever the layout.
TKey KeyAt(std::uint32_t Code) {
  switch (Code) {
    case KEY_SPACE:
      return TKey::Space;
    case KEY_ENTER:
    case KEY_KPENTER:
      return TKey::Return;
    case KEY_ESC:
      return TKey::Escape;
    default:
      return TKey::Other;
  }
}

// A socket may take the connection and never answer (a compositor that is stopped or stuck, or a
// listener that is not one). The program asks once and waits start-up's bound, so that start-up
// never hangs; the wait is its own, as what does not answer counts as no compositor and the next
// window system is tried: "" once answered, else what it did instead.

void OnSyncDone(void* Data, wl_callback*, std::uint32_t) {
  *static_cast<bool*>(Data) = true;
}
const wl_callback_listener kSyncListener = {OnSyncDone};

// With a read prepared: what is ready is read and dispatched, whenever it came; the wait never
// goes past Deadline. False when the connection closed.
bool ReadBefore(wl_display* Display, std::chrono::steady_clock::time_point Deadline) {
  const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                             Deadline - std::chrono::steady_clock::now())
                             .count();
  pollfd fd{wl_display_get_fd(Display), POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX)));
  if (ready > 0)
    return wl_display_read_events(Display) >= 0 && wl_display_dispatch_pending(Display) >= 0;
  wl_display_cancel_read(Display);  // nothing came, or a signal: the deadline says
  return true;
}

std::string WhyUnanswered(wl_display* Display) {
  bool answered = false;
  wl_callback* sync = wl_display_sync(Display);
  if (!sync) return "refused the first request";
  wl_callback_add_listener(sync, &kSyncListener, &answered);
  const std::string mute = linuxui::NotAnswered("a compositor");
  // Whatever it was, it is gone: a compositor that ended, or a listener that hung up.
  constexpr const char* kClosed =
      "went away before it answered (it closed the connection: it may have ended or crashed)";
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(linuxui::kAnswerSeconds);
  std::string why;
  while (!answered && why.empty()) {
    while (wl_display_prepare_read(Display) != 0)
      if (wl_display_dispatch_pending(Display) < 0) {
        wl_callback_destroy(sync);
        return kClosed;
      }
    if (answered) {
      wl_display_cancel_read(Display);
      break;
    }
    if (wl_display_flush(Display) < 0 && errno != EAGAIN) {
      // A peer that hung up before the request went out is the same as one that hangs up after.
      const bool gone = errno == EPIPE || errno == ECONNRESET;
      wl_display_cancel_read(Display);
      why = gone ? kClosed : "refused the first request";
      break;
    }
    if (!ReadBefore(Display, deadline)) why = kClosed;
    if (!answered && why.empty() && std::chrono::steady_clock::now() >= deadline) why = mute;
  }
  wl_callback_destroy(sync);
  return answered ? "" : why;
}

}  // namespace

TWaylandSystem::TWaylandSystem(wl_display* Display) : FDisplay(Display) {}

TWaylandSystem::~TWaylandSystem() {
  Disconnect();
}

// The first request is for the globals, and its answer is waited for a bounded time: the one
// round trip that tells a compositor from a socket that never answers also brings what the
// program binds. "" once they came, else what the compositor did instead.
std::string TWaylandSystem::AskGlobals() {
  FRegistry = wl_display_get_registry(FDisplay);
  if (!FRegistry) return "refused the first request";
  wl_registry_add_listener(FRegistry, &kRegistry, this);
  std::string why = WhyUnanswered(FDisplay);
  // A protocol error is an answer, from a compositor: Connect tells it as the failure it is.
  return wl_display_get_error(FDisplay) == EPROTO ? "" : why;
}

void TWaylandSystem::Connect() {
  FSocket = SocketName();
  if (!FDisplay) {
    if (std::optional<std::string> why = LoadLibraries()) throw EOutOfResources(*why);
    gConnected = linuxui::WaitClockNow();
    FDisplay = wl_display_connect(nullptr);
  }
  if (!FDisplay)
    throw EOutOfResources("Cannot connect to the Wayland compositor at " + FSocket + ": " +
                          std::strerror(errno));
  gSystem = this;
  // From the connection to the first frame, as for an X server: a compositor that answers the
  // probe and then goes silent would otherwise hold start-up for ever.
  linuxui::ArmStartupDeadline(events::ProgramTitle() + ": The Wayland compositor at " + FSocket +
                                  " " + linuxui::NotAnswered("a compositor"),
                              gConnected.value_or(linuxui::WaitClockNow()));
  try {
    FBufferQueue = wl_display_create_queue(FDisplay);
    // The globals, unless start-up asked for them already. A failure here is thrown, not fatal:
    // the next window system is tried instead. What those bound tell (output scales and modes,
    // seat capabilities) is not waited for: it comes before the first configure, and a window
    // made before it follows its outputs' scale once told (OutputScale).
    if (!FRegistry)
      if (std::string why = AskGlobals(); !why.empty())
        throw EOutOfResources("The Wayland compositor at " + FSocket + " " + why);
    if (wl_display_get_error(FDisplay) != 0) throw EOutOfResources(LostLine());
    if (!FCompositor || !FShm)
      throw EOutOfResources("The Wayland compositor at " + FSocket +
                            " offers no wl_compositor or wl_shm; it cannot show this program");
    if (!FWmBase)
      throw EOutOfResources("The Wayland compositor at " + FSocket +
                            " offers no xdg_wm_base; it cannot show this program's windows");
    FXkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  } catch (...) {
    // The libraries go too, so that the window system tried next maps none of them.
    Disconnect();
    UnloadLibraries();
    throw;
  }
}

void TWaylandSystem::Disconnect() noexcept {
  if (!FDisplay) return;
  linuxui::EndStartupDeadline();
  if (FXkbState) xkb_state_unref(FXkbState);
  if (FKeymap) xkb_keymap_unref(FKeymap);
  if (FXkb) xkb_context_unref(FXkb);
  FXkbState = nullptr, FKeymap = nullptr, FXkb = nullptr;
  if (FCursorSurface) wl_surface_destroy(FCursorSurface);
  FCursorSurface = nullptr;
  FCursors.clear();
  if (FSubcompositor) wl_subcompositor_destroy(FSubcompositor);
  FSubcompositor = nullptr;
  DestroyShellGlobals();
  DestroyActivation();
  if (FFractionalScales) wp_fractional_scale_manager_v1_destroy(FFractionalScales);
  if (FViewporter) wp_viewporter_destroy(FViewporter);
  FFractionalScales = nullptr, FViewporter = nullptr;
  if (FPointer) wl_pointer_destroy(FPointer);
  if (FKeyboard) wl_keyboard_destroy(FKeyboard);
  if (FTouch) wl_touch_destroy(FTouch);
  if (FSeat) wl_seat_destroy(FSeat);
  FPointer = nullptr, FKeyboard = nullptr, FTouch = nullptr, FSeat = nullptr;
  for (TOutput& o : FOutputs) wl_output_destroy(o.Output);
  FOutputs.clear();
  if (FShm) wl_shm_destroy(FShm);
  if (FCompositor) wl_compositor_destroy(FCompositor);
  if (FRegistry) wl_registry_destroy(FRegistry);
  FShm = nullptr, FCompositor = nullptr, FRegistry = nullptr;
  if (FBufferQueue) wl_event_queue_destroy(FBufferQueue);
  FBufferQueue = nullptr;
  wl_display_disconnect(FDisplay);
  FDisplay = nullptr;
  if (gSystem == this) gSystem = nullptr;
}

void TWaylandSystem::Global(wl_registry* Registry, std::uint32_t Name, const char* Interface,
                            std::uint32_t Version) {
  const std::string_view interface = Interface;
  if (interface == wl_compositor_interface.name) {
    FCompositorVersion = std::min<std::uint32_t>(Version, 4);
    FCompositor = static_cast<wl_compositor*>(
        wl_registry_bind(Registry, Name, &wl_compositor_interface, FCompositorVersion));
  } else if (interface == wl_shm_interface.name) {
    FShm = static_cast<wl_shm*>(wl_registry_bind(Registry, Name, &wl_shm_interface, 1));
    wl_shm_add_listener(FShm, &kShm, this);
  } else if (interface == wl_seat_interface.name && !FSeat) {
    FSeat = static_cast<wl_seat*>(
        wl_registry_bind(Registry, Name, &wl_seat_interface, std::min<std::uint32_t>(Version, 5)));
    wl_seat_add_listener(FSeat, &kSeat, this);
  } else if (interface == wl_output_interface.name && Version >= 2) {
    auto* output =
        static_cast<wl_output*>(wl_registry_bind(Registry, Name, &wl_output_interface, 2));
    wl_output_add_listener(output, &kOutput, this);
    FOutputs.push_back({output, Name, 1});
  } else if (interface == wl_subcompositor_interface.name && !FSubcompositor) {
    FSubcompositor = static_cast<wl_subcompositor*>(
        wl_registry_bind(Registry, Name, &wl_subcompositor_interface, 1));
  } else if (interface == wp_fractional_scale_manager_v1_interface.name && !FFractionalScales) {
    FFractionalScales = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(Registry, Name, &wp_fractional_scale_manager_v1_interface, 1));
  } else if (interface == wp_viewporter_interface.name && !FViewporter) {
    FViewporter =
        static_cast<wp_viewporter*>(wl_registry_bind(Registry, Name, &wp_viewporter_interface, 1));
  } else if (!ActivationGlobal(Registry, Name, interface)) {
    ShellGlobal(Registry, Name, interface, Version);
  }
}

void TWaylandSystem::GlobalRemove(std::uint32_t Name) {
  auto it = std::find_if(FOutputs.begin(), FOutputs.end(),
                         [&](const TOutput& O) { return O.Name == Name; });
  if (it == FOutputs.end()) return;
  for (TTopLevel* t : FTops) std::erase(t->Outputs, it->Output);
  wl_output_destroy(it->Output);
  FOutputs.erase(it);
}

void TWaylandSystem::OutputScale(wl_output* Output, int Scale) {
  for (TOutput& o : FOutputs)
    if (o.Output == Output) o.Scale = std::clamp(Scale, 1, 8);
  // A window on that output draws at its new scale from a new buffer; one not yet configured
  // (the form made before its outputs told their scales) takes the outputs' guess.
  for (TTopLevel* t : FTops)
    if (!t->Configured && t->Outputs.empty())
      SetScale(*t, InitialScale());
    else if (std::find(t->Outputs.begin(), t->Outputs.end(), Output) != t->Outputs.end())
      SurfaceOutputs(t->Surface, nullptr, true);
}

void TWaylandSystem::OutputMode(wl_output* Output, int Width, int Height) {
  for (TOutput& o : FOutputs)
    if (o.Output == Output) o.Side = std::clamp(std::max(Width, Height), 0, kMaxSize);
}

int TWaylandSystem::ScreenSpan() const {
  long long span = 0;
  for (const TOutput& o : FOutputs) span += o.Side;
  return span > 0 ? static_cast<int>(std::min<long long>(span, kMaxSize)) : kMaxSize;
}

int TWaylandSystem::OutputsScale() const {
  int scale = 1;
  for (const TOutput& o : FOutputs) scale = std::max(scale, o.Scale);
  return scale;
}

TScale TWaylandSystem::InitialScale() const {
  if (!FFractionalScales || !FViewporter) return TScale::Integer(OutputsScale());
  // A surface learns its preferred scale only once it is on an output: until then the last
  // one a window was told, or the outputs' integer scale.
  return TScale::Fraction(FLastFraction > 0 ? FLastFraction : 120 * OutputsScale());
}

int TWaylandSystem::ScreenPixelsPerInch() {
  return InitialScale().PixelsPerInch();
}

void TWaylandSystem::SeatCapabilities(std::uint32_t Caps) {
  const bool pointer = Caps & WL_SEAT_CAPABILITY_POINTER;
  const bool keyboard = Caps & WL_SEAT_CAPABILITY_KEYBOARD;
  const bool touch = Caps & WL_SEAT_CAPABILITY_TOUCH;
  if (pointer && !FPointer) {
    FPointer = wl_seat_get_pointer(FSeat);
    wl_pointer_add_listener(FPointer, &kPointer, this);
  } else if (!pointer && FPointer) {
    wl_pointer_destroy(FPointer);
    FPointer = nullptr;
    if (FCaptured) events::PointerLost(*std::exchange(FCaptured, nullptr)->Control);
    FPointerTop = nullptr;
  }
  if (keyboard && !FKeyboard) {
    FKeyboard = wl_seat_get_keyboard(FSeat);
    wl_keyboard_add_listener(FKeyboard, &kKeyboard, this);
  } else if (!keyboard && FKeyboard) {
    wl_keyboard_destroy(FKeyboard);
    FKeyboard = nullptr;
    if (TTopLevel* t = std::exchange(FKeyboardTop, nullptr)) events::FocusLost(*t->Form);
  }
  if (touch && !FTouch) {
    FTouch = wl_seat_get_touch(FSeat);
    wl_touch_add_listener(FTouch, &kTouch, this);
  } else if (!touch && FTouch) {
    wl_touch_destroy(FTouch);
    FTouch = nullptr;
    TouchCancel();
  }
}

// ---- the pointer ----

void TWaylandSystem::SetCursor(std::uint32_t Serial, const char* Name) {
  // The theme's cursor at the window's scale; without a theme the compositor's cursor stays.
  const TTopLevel* over = FPointerTop ? FPointerTop : FPointerFrame;
  const int scale = over ? over->Scale.Ceiling() : 1;
  // The user's theme and size as the desktop's settings give them (ui/DesktopSettings.h), the
  // environment's among them: a change is taken at the next cursor set.
  TCursorChoice choice = CursorOf(DesktopSettings());
  if (choice.Size == 0) choice.Size = 24;
  if (FCursorScale != scale || choice != FCursorChoice) {
    FCursors.clear();
    FCursorScale = scale;
    FCursorChoice = std::move(choice);
  }
  FCursorName = Name;
  const TCursor* cursor = Cursor(Name, FCursorChoice.Size * scale);
  if (!cursor) return;
  if (!FCursorSurface) FCursorSurface = wl_compositor_create_surface(FCompositor);
  if (FCompositorVersion >= 3) wl_surface_set_buffer_scale(FCursorSurface, scale);
  wl_surface_attach(FCursorSurface, cursor->Picture->Buffer, 0, 0);
  wl_surface_damage(FCursorSurface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(FCursorSurface);
  wl_pointer_set_cursor(FPointer, Serial, FCursorSurface, cursor->HotX / scale,
                        cursor->HotY / scale);
}

const TWaylandSystem::TCursor* TWaylandSystem::Cursor(const char* Name, int Size) {
  if (auto it = FCursors.find(Name); it != FCursors.end())
    return it->second.Picture ? &it->second : nullptr;
  // Each shape in a buffer, and so a pool, of its own: a pool shared by the shapes would have
  // to grow as they come, and one that could not grow for memory would be asked to shrink. A
  // shape that cannot be had for memory or descriptors is tried again at the next entry.
  try {
    const std::string& theme = FCursorChoice.Theme;
    std::optional<TCursorImage> image =
        LoadCursor(theme.empty() ? nullptr : theme.c_str(), Name, Size);
    TCursor& cursor = FCursors[Name];
    if (!image) return nullptr;
    cursor.Picture.reset(NewBuffer(image->Width, image->Height, true));
    std::copy(image->Pixels.begin(), image->Pixels.end(), cursor.Picture->Map.Pixels);
    cursor.HotX = image->HotX, cursor.HotY = image->HotY;
    return &cursor;
  } catch (const std::exception&) {
    FCursors.erase(Name);
    return nullptr;
  }
}

int TTopLevel::DeviceX(double X) const {
  if (!Scale.Fractional) return static_cast<int>(std::floor(X * Scale.Ceiling()));
  return DevicePixel(X, Width, Current ? Current->Map.Width : Scale.Device(Width));
}

int TTopLevel::DeviceY(double Y) const {
  if (!Scale.Fractional) return static_cast<int>(std::floor(Y * Scale.Ceiling()));
  return DevicePixel(Y, Height, Current ? Current->Map.Height : Scale.Device(Height));
}

TWindow* TWaylandSystem::PushButtonAt(TTopLevel& T, int X, int Y) {
  for (TWindow* c : T.Children)
    if (c->ControlKind == TControlKind::PushButton &&
        TRect{c->Control->Left, c->Control->Top, c->Control->Width, c->Control->Height}.Contains(X,
                                                                                                 Y))
      return c;
  return nullptr;
}

void TWaylandSystem::PointerEnter(std::uint32_t Serial, wl_surface* Surface, double X, double Y) {
  FPointerTop = TopOf(Surface);  // null over the frame the program draws
  FPointerFrame = FPointerTop ? nullptr : FrameOf(Surface);
  FPointerX = X, FPointerY = Y;
  FPointerSerial = Serial;
  if (FPointerTop) SetCursor(Serial);
  if (FPointerFrame) SetCursor(Serial, FrameCursor());
}

void TWaylandSystem::PointerLeave(wl_surface* Surface) {
  if (FPointerTop && FPointerTop->Surface == Surface) FPointerTop = nullptr;
  if (FPointerFrame && FPointerFrame->Own->Surface == Surface) {
    // A title bar button a finger holds stays down.
    if (FTouchFrame != FPointerFrame && FPointerFrame->Own->Frame.Cancel().Repaint)
      FPointerFrame->Own->Dirty = true;
    FPointerFrame = nullptr;
  }
  // The compositor keeps the pointer with a window while its button is held; losing it then means
  // another client took it.
  if (FCaptured) events::PointerLost(*std::exchange(FCaptured, nullptr)->Control);
}

void TWaylandSystem::PointerMotion(double X, double Y) {
  FPointerX = X, FPointerY = Y;
  if (FPointerFrame) {
    FrameMotion();
    return;
  }
  if (!FCaptured) return;
  TWindow& c = *FCaptured;
  events::Pointer(*c.Control, TPointerAction::Move, c.Top->DeviceX(X) - c.Control->Left,
                  c.Top->DeviceY(Y) - c.Control->Top);
}

void TWaylandSystem::PointerButton(std::uint32_t Serial, std::uint32_t Time, std::uint32_t Button,
                                   bool Pressed) {
  if (FPointerFrame) {
    FramePointer(*FPointerFrame, Serial, Time, Button, Pressed);
    return;
  }
  if (Button != BTN_LEFT) return;
  if (Pressed) {
    if (!FPointerTop || FCaptured || FTouched || FTouchFrame) return;
    const int x = FPointerTop->DeviceX(FPointerX), y = FPointerTop->DeviceY(FPointerY);
    TWindow* c = PushButtonAt(*FPointerTop, x, y);
    if (!c) return;
    FCaptured = c;
    events::Pointer(*c->Control, TPointerAction::Press, x - c->Control->Left, y - c->Control->Top);
  } else if (TWindow* c = std::exchange(FCaptured, nullptr)) {
    events::Pointer(*c->Control, TPointerAction::Release,
                    c->Top->DeviceX(FPointerX) - c->Control->Left,
                    c->Top->DeviceY(FPointerY) - c->Control->Top);
  }
}

// ---- the touch screen ----
// The first touch point is the pointer with its button down: the same press, moves and release
// go to the core's click rule, in device pixels of the toplevel it went down on (whose surface
// its positions stay relative to), or to the core's frame rule on the program's own frame (the
// frame's surface). A touch while the pointer holds a button presses nothing.

void TWaylandSystem::TouchDown(std::uint32_t Serial, std::uint32_t Time, wl_surface* Surface,
                               std::int32_t Id, double X, double Y) {
  if (FTouchDown) return;
  FTouchDown = true;
  FTouchId = Id;
  FTouchTop = TopOf(Surface);  // null on the program's own frame
  FTouchX = X, FTouchY = Y;
  if (FCaptured) return;
  if (!FTouchTop) {
    if (TTopLevel* t = FrameOf(Surface)) FrameTouchDown(*t, Serial, Time);
    return;
  }
  const int x = FTouchTop->DeviceX(X), y = FTouchTop->DeviceY(Y);
  TWindow* c = PushButtonAt(*FTouchTop, x, y);
  if (!c) return;
  FTouched = c;
  events::Pointer(*c->Control, TPointerAction::Press, x - c->Control->Left, y - c->Control->Top);
}

void TWaylandSystem::TouchMotion(std::int32_t Id, double X, double Y) {
  if (!FTouchDown || Id != FTouchId) return;
  FTouchX = X, FTouchY = Y;
  if (FTouchFrame) {
    TOwnFrame& o = *FTouchFrame->Own;
    if (o.Frame.Move(FrameX(*FTouchFrame, X), FrameY(*FTouchFrame, Y)).Repaint) o.Dirty = true;
    return;
  }
  if (!FTouched) return;
  TWindow& c = *FTouched;
  events::Pointer(*c.Control, TPointerAction::Move, c.Top->DeviceX(X) - c.Control->Left,
                  c.Top->DeviceY(Y) - c.Control->Top);
}

void TWaylandSystem::TouchUp(std::uint32_t Serial, std::int32_t Id) {
  if (!FTouchDown || Id != FTouchId) return;
  FTouchDown = false;
  FTouchTop = nullptr;
  if (TTopLevel* t = std::exchange(FTouchFrame, nullptr)) {
    const int x = FrameX(*t, FTouchX), y = FrameY(*t, FTouchY);
    FrameResult(*t, t->Own->Frame.Release(x, y), Serial);
    return;
  }
  if (TWindow* c = std::exchange(FTouched, nullptr))
    events::Pointer(*c->Control, TPointerAction::Release,
                    c->Top->DeviceX(FTouchX) - c->Control->Left,
                    c->Top->DeviceY(FTouchY) - c->Control->Top);
}

// The compositor took the touch sequence over (a gesture of its own): every touch point is gone.
void TWaylandSystem::TouchCancel() {
  FTouchDown = false;
  FTouchTop = nullptr;
  if (TTopLevel* t = std::exchange(FTouchFrame, nullptr))
    if (t->Own->Frame.Cancel().Repaint) t->Own->Dirty = true;
  if (TWindow* c = std::exchange(FTouched, nullptr)) events::PointerLost(*c->Control);
}

// ---- the keyboard ----

void TWaylandSystem::Keymap(int Fd, std::uint32_t Size, std::uint32_t Format) {
  if (Format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || Size == 0) {
    close(Fd);
    return;
  }
  void* text = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
  close(Fd);
  if (text == MAP_FAILED) return;
  // Compiled when a key first needs it: the keymap comes while the window is still being made,
  // and compiling it then would hold back the first frame.
  FPendingKeymap.assign(static_cast<const char*>(text),
                        strnlen(static_cast<const char*>(text), Size));
  munmap(text, Size);
}

void TWaylandSystem::CompileKeymap() {
  if (FPendingKeymap.empty() || !RoomToCompileKeymap()) return;
  const std::string text = std::exchange(FPendingKeymap, {});
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      FXkb, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return;  // an unreadable keymap keeps the one before
  if (FXkbState) xkb_state_unref(FXkbState);
  if (FKeymap) xkb_keymap_unref(FKeymap);
  FKeymap = keymap;
  FXkbState = xkb_state_new(keymap);
}

// A compositor may give the keyboard to the surface that was clicked, the program's own frame
// among them: the keys are the window's all the same. The frame looks active with it.
void TWaylandSystem::KeyboardEnter(wl_surface* Surface) {
  TTopLevel* t = WindowOf(Surface);
  TTopLevel* before = std::exchange(FKeyboardTop, t);
  if (before && before != t) ApplyFrame(*before);
  if (t) {
    ApplyFrame(*t);
    events::Activated(*t->Form);
  }
}

void TWaylandSystem::KeyboardLeave(wl_surface* Surface) {
  TTopLevel* t = WindowOf(Surface);
  if (t && t == FKeyboardTop) {
    FKeyboardTop = nullptr;
    ApplyFrame(*t);
    events::FocusLost(*t->Form);
  }
}

void TWaylandSystem::KeyboardKey(std::uint32_t Key, bool Pressed, std::uint32_t Time) {
  if (!FKeyboardTop) return;
  CompileKeymap();
  if (!FXkbState) {
    // Until a keymap could be compiled (memory runs short), the keys the core acts on are taken
    // by their place, so that an error box can still be dismissed from the keyboard.
    const TKey key = KeyAt(Key);
    if (key != TKey::Other) events::Key(*FKeyboardTop->Form, key, Pressed);
    return;
  }
  // Linux input codes are 8 below X keycodes, which xkb speaks. Every key is reported: assistive
  // technology hears those the core does not act on too.
  TKeyEvent event;
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(FXkbState, Key + 8);
  event.Key = linuxui::KeyOfKeysym(symbol);
  event.Pressed = Pressed;
  event.Symbol = symbol;
  event.Code = Key + 8;
  // xkb keeps the eight real modifiers first, in the X order.
  event.Modifiers = xkb_state_serialize_mods(FXkbState, XKB_STATE_MODS_EFFECTIVE) & 0xff;
  event.Time = Time;
  char name[64];
  linuxui::SetText(event, xkb_keysym_get_name(symbol, name, sizeof name) > 0 ? name : nullptr);
  events::Key(*FKeyboardTop->Form, event);
}

void TWaylandSystem::KeyboardModifiers(std::uint32_t Depressed, std::uint32_t Latched,
                                       std::uint32_t Locked, std::uint32_t Group) {
  CompileKeymap();
  if (FXkbState) xkb_state_update_mask(FXkbState, Depressed, Latched, Locked, 0, 0, Group);
}

// ---- errors ----

void TWaylandSystem::Fatal() {
  Fatal(LostLine());
}

std::string TWaylandSystem::LostLine() {
  const int error = FDisplay ? wl_display_get_error(FDisplay) : EPIPE;
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(FDisplay, &interface, &id);
    // The compositor's own words come in libwayland's line "wl_registry@2: error 0: TEXT".
    std::string said;
    const std::string mark = ": error " + std::to_string(code) + ": ";
    if (const std::size_t at = gLibraryLog.find(mark); at != std::string::npos)
      said = ": " + ValidUtf8(gLibraryLog.substr(at + mark.size()));
    std::string line = "Wayland protocol error on ";
    line.append(interface ? interface->name : "an object").append(" #");
    line.append(std::to_string(id)).append(" (code ").append(std::to_string(code));
    return line.append(said).append("); the compositor closed the connection");
  }
  return "lost the connection to the Wayland compositor on " + FSocket;
}

void TWaylandSystem::Fatal(const std::string& Line) {
  std::fprintf(stderr, "%s: %s\n", events::ProgramTitle().c_str(), Line.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// ---- the loop ----

void TWaylandSystem::Dispatch() {
  if (wl_display_dispatch_queue_pending(FDisplay, FBufferQueue) < 0 ||
      wl_display_dispatch_pending(FDisplay) < 0)
    Fatal();
}

void TWaylandSystem::RunUntil(const std::function<bool()>& Done) {
  while (!FQuit && !Done()) {
    Dispatch();
    if (FQuit || Done()) break;
    // Paints what is invalid and commits everything written; a box that cannot be shown is
    // closed there.
    PaintAndCommit();
    if (FQuit || Done()) break;
    // What was posted runs once everything read is handled. What it posts in turn (the bridge
    // reading on after a batch of messages) comes after one look at the compositor and the
    // descriptors that does not wait, so neither starves the other.
    if (FClients.RunPosted()) {
      if (FQuit || Done()) break;
      PaintAndCommit();
    }
    Wait();
  }
  PaintAndCommit();
  if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) Fatal();
}

// Waits for the compositor and the watched descriptors (not at all with anything posted, at most
// until a watch's deadline): what the compositor sent is read for the next Dispatch, and each
// watch that is ready or due is called.
void TWaylandSystem::Wait() {
  while (wl_display_prepare_read(FDisplay) != 0) Dispatch();
  if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(FDisplay);
    Fatal();
  }
  std::vector<pollfd> fds{{wl_display_get_fd(FDisplay), POLLIN, 0}};
  const int timeout = FClients.PrepareWait(fds);
  while (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    if (wl_display_read_events(FDisplay) < 0) Fatal();
  } else {
    wl_display_cancel_read(FDisplay);
  }
  FClients.Dispatch(fds, 1);
}

void TWaylandSystem::Post(TCallback Callback) {
  FClients.Post(std::move(Callback));
}

bool TWaylandSystem::Watch(int Fd, std::function<TWaitFor()> WaitFor, TCallback OnReady) {
  FClients.Watch(Fd, std::move(WaitFor), std::move(OnReady));
  return true;
}

void TWaylandSystem::Unwatch(int Fd) {
  FClients.Unwatch(Fd);
}

void TWaylandSystem::AfterFirstFrame(TCallback Callback) {
  FClients.AfterFirstFrame(std::move(Callback));
}

void TWaylandSystem::RequestFrameCallback(TTopLevel& T) {
  if (FFirstFrameShown || FFrameCallback) return;
  FFrameCallback = wl_surface_frame(T.Surface);
  wl_callback_add_listener(FFrameCallback, &kFrameDone, this);
}

// The compositor has shown the form's first picture. What waits for it is posted: it runs once
// the loop has nothing else to do, never from inside libwayland's dispatch.
void TWaylandSystem::FrameDone() {
  FFrameCallback = nullptr;
  FFirstFrameShown = true;
  linuxui::EndStartupDeadline();
  FClients.FirstFrameShown();
}

}  // namespace wayland

namespace wayland {
namespace {
// The window system WhyUnreachable met the compositor with, until Create takes it.
std::unique_ptr<TWaylandSystem> gReachable;

}  // namespace

std::optional<std::string> WhyUnreachable() {
  if (gReachable) return std::nullopt;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const bool named = name && *name;
  // Without a runtime directory libwayland would print a line of its own: nothing is there.
  if (!std::getenv("WAYLAND_SOCKET") && !(named && name[0] == '/') &&
      !std::getenv("XDG_RUNTIME_DIR"))
    return named ? "XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY leads to no compositor"
                 : "WAYLAND_DISPLAY is not set";
  // No socket where libwayland would connect: no compositor, said without loading a library.
  // This is the X11 desktop's case (its session has a runtime directory, with no Wayland socket
  // in it), where loading the libraries only to find that out would slow every start.
  if (!std::getenv("WAYLAND_SOCKET")) {
    const std::string socket =
        named && name[0] == '/' ? std::string(name)
                                : std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + SocketName();
    // No socket can have a longer path (libwayland would say so in a line of its own).
    if (socket.size() >= sizeof(sockaddr_un::sun_path))
      return "the socket WAYLAND_DISPLAY leads to has a path of " + std::to_string(socket.size()) +
             " bytes, longer than a socket's path can be (at most " +
             std::to_string(sizeof(sockaddr_un::sun_path) - 1) + "); name a shorter one";
    struct stat status = {};
    if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
      return "no Wayland compositor answered at " + SocketName();
  }
  if (const char* inherited = std::getenv("WAYLAND_SOCKET")) {
    if (std::string why = InheritedSocketProblem(inherited); !why.empty()) return why;
    gInherited = std::string("WAYLAND_SOCKET=") + inherited;
  }
  // The libraries only now, when there is a compositor to try; unloaded again when none answers,
  // so that the X11 program which runs instead maps none of them.
  if (std::optional<std::string> why = LoadLibraries()) return why;
  wl_log_set_handler_client(&KeepLibraryLog);
  gConnected = linuxui::WaitClockNow();
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    UnloadLibraries();
    return "no Wayland compositor answered at " + SocketName();
  }
  auto system = std::make_unique<TWaylandSystem>(display);
  if (std::string why = system->AskGlobals(); !why.empty()) {
    system.reset();  // disconnected, with whatever it bound
    UnloadLibraries();
    return "the Wayland compositor at " + SocketName() + " " + why;
  }
  gReachable = std::move(system);
  return std::nullopt;
}

std::unique_ptr<TWindowSystem> Create() {
  if (gReachable) return std::move(gReachable);
  return std::make_unique<TWaylandSystem>();
}

}  // namespace wayland
