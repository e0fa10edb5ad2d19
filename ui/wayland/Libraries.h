// SPDX-License-Identifier: MIT
// The Wayland client libraries, loaded only when the program tries Wayland: a program that runs
// on X11 never maps libwayland-client or libxkbcommon (nor libffi, which libwayland-client pulls
// in). Every file of the backend includes this header before any
// other Wayland header; it declares the libraries' functions by their own names, each name a
// call through the table the loader fills, so the code (and the inline requests of the protocol
// headers, which call libwayland-client's wl_proxy_* functions) reads as if linked.
#pragma once

#ifdef WAYLAND_CLIENT_H
#error "ui/wayland/Libraries.h comes before every other Wayland header"
#endif

#include <optional>
#include <string>

#include "ui/linux/LoadedLibraries.h"
#include "ui/linux/SharedLibraries.h"

// The libraries' declarations first, for the table's types, with the core protocol's inline
// requests held back: they call through the table, so they come after it.
#define WAYLAND_CLIENT_PROTOCOL_H
#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>
#undef WAYLAND_CLIENT_PROTOCOL_H

namespace wayland {

// The libraries, in the order they load: by their sonames, which a machine without the -dev
// packages has too.
enum TLibrary { kClient, kXkb, kLibraryCount };
inline constexpr const char* kLibraryNames[kLibraryCount] = {linuxui::kLibWaylandClient.Sonames[0],
                                                             linuxui::kLibXkbcommon.Sonames[0]};

// Every function the backend calls (the protocol headers' inline requests included), by its
// library. A function missing here fails to link (the program does not link the libraries); one
// here without its #define below fails to compile (ui/wayland/Libraries.cpp checks).
#define MIDLINE_WAYLAND_FUNCTIONS(X)            \
  X(kClient, wl_display_cancel_read)            \
  X(kClient, wl_display_connect)                \
  X(kClient, wl_display_create_queue)           \
  X(kClient, wl_display_disconnect)             \
  X(kClient, wl_display_dispatch_pending)       \
  X(kClient, wl_display_dispatch_queue_pending) \
  X(kClient, wl_display_flush)                  \
  X(kClient, wl_display_get_error)              \
  X(kClient, wl_display_get_fd)                 \
  X(kClient, wl_display_get_protocol_error)     \
  X(kClient, wl_display_prepare_read)           \
  X(kClient, wl_display_prepare_read_queue)     \
  X(kClient, wl_display_read_events)            \
  X(kClient, wl_display_roundtrip)              \
  X(kClient, wl_event_queue_destroy)            \
  X(kClient, wl_log_set_handler_client)         \
  X(kClient, wl_proxy_add_listener)             \
  X(kClient, wl_proxy_destroy)                  \
  X(kClient, wl_proxy_get_user_data)            \
  X(kClient, wl_proxy_get_version)              \
  X(kClient, wl_proxy_marshal_flags)            \
  X(kClient, wl_proxy_set_queue)                \
  X(kClient, wl_proxy_set_user_data)            \
  X(kXkb, xkb_context_new)                      \
  X(kXkb, xkb_context_unref)                    \
  X(kXkb, xkb_keymap_new_from_buffer)           \
  X(kXkb, xkb_keysym_get_name)                  \
  X(kXkb, xkb_keymap_unref)                     \
  X(kXkb, xkb_state_key_get_one_sym)            \
  X(kXkb, xkb_state_new)                        \
  X(kXkb, xkb_state_serialize_mods)             \
  X(kXkb, xkb_state_unref)                      \
  X(kXkb, xkb_state_update_mask)

// The table the loader fills, one member for each function of the list.
struct TLibraries {
  MIDLINE_FUNCTION_TABLE(MIDLINE_WAYLAND_FUNCTIONS)
};
extern TLibraries gLibraries;

// Loads the libraries with every function of the list: nullopt once they are in (at once when
// they already are), else why Wayland cannot be used ("Wayland needs libxkbcommon.so.0, which
// is not installed"), with nothing of them left loaded.
std::optional<std::string> LoadLibraries();
// Unloads them again, once Wayland turned out unreachable: the X11 program that runs instead
// then maps none of them. Nothing of theirs may be in use.
void UnloadLibraries() noexcept;

}  // namespace wayland

// Each name a call through the table.
#define MIDLINE_WL(Name) (*::wayland::gLibraries.Name)
#define wl_display_cancel_read MIDLINE_WL(wl_display_cancel_read)
#define wl_display_connect MIDLINE_WL(wl_display_connect)
#define wl_display_create_queue MIDLINE_WL(wl_display_create_queue)
#define wl_display_disconnect MIDLINE_WL(wl_display_disconnect)
#define wl_display_dispatch_pending MIDLINE_WL(wl_display_dispatch_pending)
#define wl_display_dispatch_queue_pending MIDLINE_WL(wl_display_dispatch_queue_pending)
#define wl_display_flush MIDLINE_WL(wl_display_flush)
#define wl_display_get_error MIDLINE_WL(wl_display_get_error)
#define wl_display_get_fd MIDLINE_WL(wl_display_get_fd)
#define wl_display_get_protocol_error MIDLINE_WL(wl_display_get_protocol_error)
#define wl_display_prepare_read MIDLINE_WL(wl_display_prepare_read)
#define wl_display_prepare_read_queue MIDLINE_WL(wl_display_prepare_read_queue)
#define wl_display_read_events MIDLINE_WL(wl_display_read_events)
#define wl_display_roundtrip MIDLINE_WL(wl_display_roundtrip)
#define wl_event_queue_destroy MIDLINE_WL(wl_event_queue_destroy)
#define wl_log_set_handler_client MIDLINE_WL(wl_log_set_handler_client)
#define wl_proxy_add_listener MIDLINE_WL(wl_proxy_add_listener)
#define wl_proxy_destroy MIDLINE_WL(wl_proxy_destroy)
#define wl_proxy_get_user_data MIDLINE_WL(wl_proxy_get_user_data)
#define wl_proxy_get_version MIDLINE_WL(wl_proxy_get_version)
#define wl_proxy_marshal_flags MIDLINE_WL(wl_proxy_marshal_flags)
#define wl_proxy_set_queue MIDLINE_WL(wl_proxy_set_queue)
#define wl_proxy_set_user_data MIDLINE_WL(wl_proxy_set_user_data)
#define xkb_context_new MIDLINE_WL(xkb_context_new)
#define xkb_context_unref MIDLINE_WL(xkb_context_unref)
#define xkb_keymap_new_from_buffer MIDLINE_WL(xkb_keymap_new_from_buffer)
#define xkb_keysym_get_name MIDLINE_WL(xkb_keysym_get_name)
#define xkb_keymap_unref MIDLINE_WL(xkb_keymap_unref)
#define xkb_state_key_get_one_sym MIDLINE_WL(xkb_state_key_get_one_sym)
#define xkb_state_new MIDLINE_WL(xkb_state_new)
#define xkb_state_serialize_mods MIDLINE_WL(xkb_state_serialize_mods)
#define xkb_state_unref MIDLINE_WL(xkb_state_unref)
#define xkb_state_update_mask MIDLINE_WL(xkb_state_update_mask)

// Now the core protocol's inline requests (and the interfaces they name, which the program
// carries itself: see ui/wayland/CMakeLists.txt).
#include <wayland-client-protocol.h>
