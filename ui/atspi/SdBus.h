// The D-Bus library, loaded only when the bridge starts: a program that never meets an
// accessibility bus never maps it or the libraries it pulls in.
#pragma once

#include <systemd/sd-bus.h>

namespace atspi {

// Every function of the library the bridge calls, by its own name. decltype names the type
// without referring to the symbol, so nothing here links against the library.
#define MIDLINE_SD_BUS_FUNCTIONS(X)   \
  X(sd_bus_open_user)                 \
  X(sd_bus_new)                       \
  X(sd_bus_set_address)               \
  X(sd_bus_set_bus_client)            \
  X(sd_bus_start)                     \
  X(sd_bus_close)                     \
  X(sd_bus_unref)                     \
  X(sd_bus_get_fd)                    \
  X(sd_bus_get_events)                \
  X(sd_bus_get_timeout)               \
  X(sd_bus_process)                   \
  X(sd_bus_get_unique_name)           \
  X(sd_bus_call_async)                \
  X(sd_bus_call_method_async)         \
  X(sd_bus_add_match_async)           \
  X(sd_bus_match_signal_async)        \
  X(sd_bus_add_fallback_vtable)       \
  X(sd_bus_add_object_vtable)         \
  X(sd_bus_slot_unref)                \
  X(sd_bus_send)                      \
  X(sd_bus_message_new_signal)        \
  X(sd_bus_message_new_method_call)   \
  X(sd_bus_message_new_method_return) \
  X(sd_bus_message_unref)             \
  X(sd_bus_message_append)            \
  X(sd_bus_message_open_container)    \
  X(sd_bus_message_close_container)   \
  X(sd_bus_message_read)              \
  X(sd_bus_message_enter_container)   \
  X(sd_bus_message_exit_container)    \
  X(sd_bus_message_skip)              \
  X(sd_bus_message_peek_type)         \
  X(sd_bus_message_is_method_error)   \
  X(sd_bus_message_get_path)          \
  X(sd_bus_reply_method_return)

struct TSdBus {
#define MIDLINE_SD_BUS_MEMBER(Name) decltype(&::Name) Name = nullptr;
  MIDLINE_SD_BUS_FUNCTIONS(MIDLINE_SD_BUS_MEMBER)
#undef MIDLINE_SD_BUS_MEMBER
  // The library's vtable format marker, which every object vtable's first entry points at.
  const unsigned* VtableFormat = nullptr;
};

// The library, loaded on first use; null when it or any function is missing.
const TSdBus* LoadSdBus();

}  // namespace atspi
