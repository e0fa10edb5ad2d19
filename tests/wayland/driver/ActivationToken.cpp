// SPDX-License-Identifier: MIT
// A launcher on sway, as a desktop's own would be: a small window of its own titled "Launcher",
// which takes the keyboard; once it has it, an xdg_activation_v1 token is asked for with the
// serial of that focus and the window, for the app id "midline", and printed on standard output,
// one line. The window stays until the process is ended, so that the keyboard is the launcher's
// until another window is given it.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Opens a small window, waits for the keyboard and exchanges the serial of that focus for an
// activation token, which it prints. main sends the requests and blocks in dispatch loops, while
// the listeners run inside those calls and store what arrives in the one TState that the loops
// test. The order matters: globals first, then the keyboard listener, the first configure, a
// buffer to show the window, the focus and last the token. Losing the compositor before the token
// is printed is a failure; afterwards it is the normal end.
struct TState {
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  wl_seat* Seat = nullptr;
  xdg_wm_base* WmBase = nullptr;
  xdg_activation_v1* Activation = nullptr;
  wl_surface* Surface = nullptr;
  xdg_surface* Shell = nullptr;
  bool Configured = false;
  bool Focused = false;
  std::uint32_t FocusSerial = 0;
  std::string Token;
};

// The cast is unchecked, so T has to be the type that Interface describes.
template <typename T>
T* Bind(wl_registry* Registry, std::uint32_t Name, const wl_interface& Interface,
        std::uint32_t Version) {
  return static_cast<T*>(wl_registry_bind(Registry, Name, &Interface, Version));
}

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t) {
  auto& s = *static_cast<TState*>(Data);
  const std::string_view i = Interface;
  // Everything is bound at version 1, so events added in later versions are not sent to these
  // listeners. Globals of other kinds are ignored.
  if (i == wl_compositor_interface.name) {
    s.Compositor = Bind<wl_compositor>(Registry, Name, wl_compositor_interface, 1);
  } else if (i == wl_shm_interface.name) {
    s.Shm = Bind<wl_shm>(Registry, Name, wl_shm_interface, 1);
  } else if (i == wl_seat_interface.name && !s.Seat) {
    // The first seat is kept if the compositor announces several, so the keyboard and the serial
    // belong to the same one.
    s.Seat = Bind<wl_seat>(Registry, Name, wl_seat_interface, 1);
  } else if (i == xdg_wm_base_interface.name) {
    s.WmBase = Bind<xdg_wm_base>(Registry, Name, xdg_wm_base_interface, 1);
  } else if (i == xdg_activation_v1_interface.name) {
    s.Activation = Bind<xdg_activation_v1>(Registry, Name, xdg_activation_v1_interface, 1);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

// A client that leaves pings unanswered may be treated as hung.
void OnPing(void*, xdg_wm_base* Base, std::uint32_t Serial) {
  xdg_wm_base_pong(Base, Serial);
}
const xdg_wm_base_listener kWmBase{OnPing};

void OnShellConfigure(void* Data, xdg_surface* Shell, std::uint32_t Serial) {
  // The configure has to be acknowledged before the commit that brings the first buffer.
  xdg_surface_ack_configure(Shell, Serial);
  static_cast<TState*>(Data)->Configured = true;
}
const xdg_surface_listener kShell{OnShellConfigure};

// Empty handlers are still needed: libwayland aborts when an event arrives whose handler is null.
void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void OnToplevelClose(void*, xdg_toplevel*) {}
// The two null entries are for events newer than version 1, which is what was bound.
const xdg_toplevel_listener kToplevel{OnToplevelConfigure, OnToplevelClose, nullptr, nullptr};

void OnKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t Fd, std::uint32_t) {
  // The descriptor is the client's once received and would leak if left open.
  close(Fd);
}
void OnEnter(void* Data, wl_keyboard*, std::uint32_t Serial, wl_surface* Surface, wl_array*) {
  auto& s = *static_cast<TState*>(Data);
  if (Surface != s.Surface) return;
  s.Focused = true;
  // The token request has to name this serial, by which the compositor can tell that the launcher
  // really had the focus.
  s.FocusSerial = Serial;
}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void OnRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboard{OnKeymap, OnEnter, OnLeave, OnKey, OnModifiers, OnRepeat};

void OnToken(void* Data, xdg_activation_token_v1*, const char* Token) {
  // Copied into the string, since the argument is valid only during the callback.
  static_cast<TState*>(Data)->Token = Token;
}
const xdg_activation_token_v1_listener kToken{OnToken};

int Fail(const char* Message) {
  std::fprintf(stderr, "midline_activation_token: %s\n", Message);
  return 1;
}

// A Width x Height buffer of one grey.
wl_buffer* Grey(wl_shm* Shm, int Width, int Height) {
  // Four bytes a pixel: 64 x 64 makes a stride of 256 and a size of 16384.
  const int stride = Width * 4, size = stride * Height;
  const int fd = memfd_create("launcher", MFD_CLOEXEC);
  // A new memfd is empty and needs its size before it is mapped and written.
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) return nullptr;
  // The same value in each byte gives equal red, green and blue, whatever the byte order.
  std::memset(pixels, 0x80, size);
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(Shm, fd, size);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, Width, Height, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland has duplicated the descriptor for
  // sending, so both can be let go here.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return Fail("cannot connect to the compositor");
  TState s;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &s);
  // By the end of this round trip the globals present at the start have been announced, so a null
  // pointer below means that one is lacking.
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor went away");
  if (!s.Compositor || !s.Shm || !s.Seat || !s.WmBase || !s.Activation)
    return Fail("the compositor lacks a global this needs (xdg_activation_v1?)");
  xdg_wm_base_add_listener(s.WmBase, &kWmBase, &s);
  wl_keyboard* keyboard = wl_seat_get_keyboard(s.Seat);
  wl_keyboard_add_listener(keyboard, &kKeyboard, &s);

  s.Surface = wl_compositor_create_surface(s.Compositor);
  s.Shell = xdg_wm_base_get_xdg_surface(s.WmBase, s.Surface);
  xdg_surface_add_listener(s.Shell, &kShell, &s);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(s.Shell);
  xdg_toplevel_add_listener(toplevel, &kToplevel, &s);
  xdg_toplevel_set_title(toplevel, "Launcher");
  // This commit without a buffer asks for the first configure; attaching a buffer before that is a
  // protocol error.
  wl_surface_commit(s.Surface);
  while (!s.Configured)
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");
  wl_buffer* buffer = Grey(s.Shm, 64, 64);
  if (!buffer) return Fail("cannot make a buffer");
  wl_surface_attach(s.Surface, buffer, 0, 0);
  // With a buffer the window is mapped, and only then can it be given the keyboard.
  wl_surface_commit(s.Surface);
  while (!s.Focused)
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");

  xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(s.Activation);
  xdg_activation_token_v1_add_listener(token, &kToken, &s);
  xdg_activation_token_v1_set_serial(token, s.FocusSerial, s.Seat);
  xdg_activation_token_v1_set_surface(token, s.Surface);
  xdg_activation_token_v1_set_app_id(token, "midline");
  // The serial, surface and app id take effect together here, so they have to be set first.
  xdg_activation_token_v1_commit(token);
  while (s.Token.empty())
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");
  std::printf("%s\n", s.Token.c_str());
  // Standard output to a pipe is buffered in full, and the process stays on, so the reader would
  // otherwise wait for the line.
  std::fflush(stdout);
  // Dispatching goes on so that pings are still answered.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
