// The Wayland backend: the connection and its errors, the globals, the seat (pointer, touch
// screen and keyboard) and the event loop.
#include "ui/wayland/Libraries.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "ui/Control.h"
#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/Text.h"
#include "ui/WindowEvents.h"
#include "ui/linux/KeyText.h"
#include "ui/linux/Keys.h"
#include "ui/wayland/Wayland.h"
#include "ui/wayland/WaylandSystem.h"

namespace wayland {
namespace {

TWaylandSystem* gSystem = nullptr;

// The socket WAYLAND_DISPLAY names (or the default one), for messages.
std::string SocketName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";
}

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
void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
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
const wl_pointer_listener kPointer{OnPointerEnter,       OnPointerLeave,    OnPointerMotion,
                                   OnPointerButton,      OnPointerAxis,     OnPointerFrame,
                                   OnPointerAxisSource,  OnPointerAxisStop, OnPointerAxisDiscrete,
                                   OnPointerAxisValue120};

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

// The loop's other clients may fail as any handler may: shown, and the loop goes on.
void Guarded(const TWindowSystem::TCallback& Callback) {
  try {
    Callback();
  } catch (const std::exception& e) {
    events::Failure(e.what());
  }
}

}  // namespace

TWaylandSystem::TWaylandSystem(wl_display* Display) : FDisplay(Display) {}

TWaylandSystem::~TWaylandSystem() {
  Disconnect();
}

void TWaylandSystem::Connect() {
  FSocket = SocketName();
  if (!FDisplay) {
    if (std::optional<std::string> why = LoadLibraries()) throw EOutOfResources(*why);
    FDisplay = wl_display_connect(nullptr);
  }
  if (!FDisplay)
    throw EOutOfResources("Cannot connect to the Wayland compositor at " + FSocket + ": " +
                          std::strerror(errno));
  gSystem = this;
  try {
    FBufferQueue = wl_display_create_queue(FDisplay);
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &kRegistry, this);
    // The globals, then what they tell at once (output scales, shm formats, seat capabilities).
    // A failure here is thrown, not fatal: the next window system is tried instead.
    if (wl_display_roundtrip(FDisplay) < 0 || wl_display_roundtrip(FDisplay) < 0)
      throw EOutOfResources(LostLine());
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
  if (FXkbState) xkb_state_unref(FXkbState);
  if (FKeymap) xkb_keymap_unref(FKeymap);
  if (FXkb) xkb_context_unref(FXkb);
  FXkbState = nullptr, FKeymap = nullptr, FXkb = nullptr;
  if (FCursorSurface) wl_surface_destroy(FCursorSurface);
  if (FCursorTheme) wl_cursor_theme_destroy(FCursorTheme);
  FCursorSurface = nullptr, FCursorTheme = nullptr;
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
  // A window on that output draws at its new scale from a new buffer.
  for (TTopLevel* t : FTops)
    if (std::find(t->Outputs.begin(), t->Outputs.end(), Output) != t->Outputs.end())
      SurfaceOutputs(t->Surface, nullptr, true);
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
  if (FCursorScale != scale) {
    if (FCursorTheme) wl_cursor_theme_destroy(FCursorTheme);
    const char* size = std::getenv("XCURSOR_SIZE");
    const int base = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
    FCursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), base * scale, FShm);
    FCursorScale = scale;
  }
  FCursorName = Name;
  wl_cursor* cursor = FCursorTheme ? wl_cursor_theme_get_cursor(FCursorTheme, Name) : nullptr;
  if (!cursor || cursor->image_count == 0) return;
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (!buffer) return;
  if (!FCursorSurface) FCursorSurface = wl_compositor_create_surface(FCompositor);
  if (FCompositorVersion >= 3) wl_surface_set_buffer_scale(FCursorSurface, scale);
  wl_surface_attach(FCursorSurface, buffer, 0, 0);
  wl_surface_damage(FCursorSurface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(FCursorSurface);
  wl_pointer_set_cursor(FPointer, Serial, FCursorSurface,
                        static_cast<int32_t>(image->hotspot_x) / scale,
                        static_cast<int32_t>(image->hotspot_y) / scale);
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
  // Compiled when a key first needs it: compiling takes milliseconds, and the keymap comes while
  // the window is still being made, before its first frame.
  FPendingKeymap.assign(static_cast<const char*>(text),
                        strnlen(static_cast<const char*>(text), Size));
  munmap(text, Size);
}

void TWaylandSystem::CompileKeymap() {
  if (FPendingKeymap.empty()) return;
  const std::string text = std::exchange(FPendingKeymap, {});
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      FXkb, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) return;  // an unreadable keymap keeps the one before
  if (FXkbState) xkb_state_unref(FXkbState);
  if (FKeymap) xkb_keymap_unref(FKeymap);
  FKeymap = keymap;
  FXkbState = xkb_state_new(keymap);
}

void TWaylandSystem::KeyboardEnter(wl_surface* Surface) {
  FKeyboardTop = TopOf(Surface);
  if (FKeyboardTop) events::Activated(*FKeyboardTop->Form);
}

void TWaylandSystem::KeyboardLeave(wl_surface* Surface) {
  TTopLevel* t = TopOf(Surface);
  if (t && t == FKeyboardTop) {
    FKeyboardTop = nullptr;
    events::FocusLost(*t->Form);
  }
}

void TWaylandSystem::KeyboardKey(std::uint32_t Key, bool Pressed, std::uint32_t Time) {
  if (!FKeyboardTop) return;
  CompileKeymap();
  if (!FXkbState) return;
  // Linux input codes are 8 below X keycodes, which xkb speaks. Every key is reported: assistive
  // technology hears those the core does not act on too.
  TKeyEvent event;
  const xkb_keysym_t symbol = xkb_state_key_get_one_sym(FXkbState, Key + 8);
  event.Key = platform::KeyOfKeysym(symbol);
  event.Pressed = Pressed;
  event.Symbol = symbol;
  event.Code = Key + 8;
  // xkb keeps the eight real modifiers first, in the X order.
  event.Modifiers = xkb_state_serialize_mods(FXkbState, XKB_STATE_MODS_EFFECTIVE) & 0xff;
  event.Time = Time;
  char name[64];
  linuxkeys::SetText(event, xkb_keysym_get_name(symbol, name, sizeof name) > 0 ? name : nullptr);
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
    Flush();  // paints what is invalid and commits everything written
    // What waits for the first frame runs once everything read is handled. What it asks for in
    // turn (the bridge reading on after a batch of messages) comes after one look at the
    // compositor and the descriptors that does not wait, so neither starves the other.
    if (RunAfterFirstFrame()) {
      if (FQuit || Done()) break;
      Flush();
    }
    const int timeout = FFirstFrameShown && !FAfterFirstFrame.empty() ? 0 : -1;
    while (wl_display_prepare_read(FDisplay) != 0) Dispatch();
    if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(FDisplay);
      Fatal();
    }
    std::vector<pollfd> fds{{wl_display_get_fd(FDisplay), POLLIN, 0}};
    for (const auto& [fd, callback] : FWatched) fds.push_back({fd, POLLIN, 0});
    while (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) {
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_read_events(FDisplay) < 0) Fatal();
    } else {
      wl_display_cancel_read(FDisplay);
    }
    for (std::size_t i = 1; i < fds.size(); ++i)
      if (fds[i].revents)
        if (auto it = FWatched.find(fds[i].fd); it != FWatched.end()) {
          TCallback callback = it->second;  // may unwatch itself
          Guarded(callback);
        }
  }
  Flush();
  if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) Fatal();
}

bool TWaylandSystem::WatchReadable(int Fd, TCallback OnReadable) {
  FWatched[Fd] = std::move(OnReadable);
  return true;
}

void TWaylandSystem::Unwatch(int Fd) {
  FWatched.erase(Fd);
}

// Always from the loop, never from inside the caller: a caller that defers work to the next
// turn (the accessibility bridge) would otherwise run it at once, nested in itself.
void TWaylandSystem::AfterFirstFrame(TCallback Callback) {
  FAfterFirstFrame.push_back(std::move(Callback));
}

bool TWaylandSystem::RunAfterFirstFrame() {
  if (!FFirstFrameShown || FAfterFirstFrame.empty()) return false;
  for (TCallback& c : std::exchange(FAfterFirstFrame, {})) Guarded(c);
  return true;
}

void TWaylandSystem::RequestFrameCallback(TTopLevel& T) {
  if (FFirstFrameShown || FFrameCallback) return;
  FFrameCallback = wl_surface_frame(T.Surface);
  wl_callback_add_listener(FFrameCallback, &kFrameDone, this);
}

// The compositor has shown the form's first picture. What waits for it runs once the loop has
// nothing else to do, never from inside libwayland's dispatch.
void TWaylandSystem::FrameDone() {
  FFrameCallback = nullptr;
  FFirstFrameShown = true;
}

}  // namespace wayland

namespace wayland {
namespace {
wl_display* gReachable = nullptr;  // the connection Unreachable opened, until Create takes it

// A socket may take the connection and never answer (a compositor that is stopped or stuck, or a
// listener that is not one). The program asks once and waits a bounded time, as it does for an X
// server, so that start-up never hangs: "" once answered, else what it did instead.
constexpr int kAnswerMilliseconds = 5000;

void OnSyncDone(void* Data, wl_callback*, std::uint32_t) {
  *static_cast<bool*>(Data) = true;
}
const wl_callback_listener kSyncListener = {OnSyncDone};

std::string Answers(wl_display* Display) {
  bool answered = false;
  wl_callback* sync = wl_display_sync(Display);
  if (!sync) return "refused the first request";
  wl_callback_add_listener(sync, &kSyncListener, &answered);
  std::string why;
  int left = kAnswerMilliseconds;
  while (!answered && why.empty()) {
    while (wl_display_prepare_read(Display) != 0) wl_display_dispatch_pending(Display);
    if (answered) {
      wl_display_cancel_read(Display);
      break;
    }
    if (wl_display_flush(Display) < 0 && errno != EAGAIN) {
      // A peer that hung up before the request went out is the same as one that hangs up after.
      const bool gone = errno == EPIPE || errno == ECONNRESET;
      wl_display_cancel_read(Display);
      why = gone ? "closed the connection (it may not be a Wayland compositor)"
                 : "refused the first request";
      break;
    }
    pollfd fd{wl_display_get_fd(Display), POLLIN, 0};
    const auto before = std::chrono::steady_clock::now();
    const int ready = poll(&fd, 1, left);
    left -= static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - before)
                                 .count());
    if (ready < 0 && errno == EINTR) {
      wl_display_cancel_read(Display);
      continue;
    }
    if (ready <= 0 || left <= 0) {
      wl_display_cancel_read(Display);
      if (ready <= 0)
        why = "has not answered in 5 seconds (it may be stopped, stuck, or not a compositor)";
      continue;
    }
    if (wl_display_read_events(Display) < 0 || wl_display_dispatch_pending(Display) < 0)
      why = "closed the connection (it may not be a Wayland compositor)";
  }
  wl_callback_destroy(sync);
  return answered ? "" : why;
}

}  // namespace

std::optional<std::string> Unreachable() {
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
  // in it), where loading the libraries to find that out cost every start 1.5 ms.
  if (!std::getenv("WAYLAND_SOCKET")) {
    const std::string socket =
        named && name[0] == '/' ? std::string(name)
                                : std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + SocketName();
    struct stat status {};
    if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
      return "no Wayland compositor answered at " + SocketName();
  }
  // The libraries only now, when there is a compositor to try; unloaded again when none answers,
  // so that the X11 program which runs instead maps none of them.
  if (std::optional<std::string> why = LoadLibraries()) return why;
  wl_log_set_handler_client(&KeepLibraryLog);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    UnloadLibraries();
    return "no Wayland compositor answered at " + SocketName();
  }
  if (std::string why = Answers(display); !why.empty()) {
    wl_display_disconnect(display);
    UnloadLibraries();
    return "the Wayland compositor at " + SocketName() + " " + why;
  }
  gReachable = display;
  return std::nullopt;
}

std::unique_ptr<TWindowSystem> Create() {
  return std::make_unique<TWaylandSystem>(std::exchange(gReachable, nullptr));
}

}  // namespace wayland
