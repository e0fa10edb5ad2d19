// SPDX-License-Identifier: MIT
// The D-Bus library, loaded only when the bridge starts: a program that never meets an
// accessibility bus never maps it or the libraries it pulls in.
#pragma once

#include <systemd/sd-bus.h>

#include "ui/WindowSystem.h"
#include "ui/linux/SharedLibraries.h"

namespace atspi {

// Every function of the library the bridge calls, by its own name, all of the one library.
#define MIDLINE_SD_BUS_FUNCTIONS(X)      \
  X(0, sd_bus_open_user)                 \
  X(0, sd_bus_new)                       \
  X(0, sd_bus_set_address)               \
  X(0, sd_bus_set_bus_client)            \
  X(0, sd_bus_start)                     \
  X(0, sd_bus_close)                     \
  X(0, sd_bus_unref)                     \
  X(0, sd_bus_get_fd)                    \
  X(0, sd_bus_get_events)                \
  X(0, sd_bus_get_timeout)               \
  X(0, sd_bus_process)                   \
  X(0, sd_bus_get_unique_name)           \
  X(0, sd_bus_call_async)                \
  X(0, sd_bus_call_method_async)         \
  X(0, sd_bus_add_match_async)           \
  X(0, sd_bus_match_signal_async)        \
  X(0, sd_bus_add_fallback_vtable)       \
  X(0, sd_bus_add_object_vtable)         \
  X(0, sd_bus_add_filter)                \
  X(0, sd_bus_slot_unref)                \
  X(0, sd_bus_send)                      \
  X(0, sd_bus_message_new_signal)        \
  X(0, sd_bus_message_new_method_call)   \
  X(0, sd_bus_message_new_method_return) \
  X(0, sd_bus_message_unref)             \
  X(0, sd_bus_message_append)            \
  X(0, sd_bus_message_open_container)    \
  X(0, sd_bus_message_close_container)   \
  X(0, sd_bus_message_read)              \
  X(0, sd_bus_message_enter_container)   \
  X(0, sd_bus_message_exit_container)    \
  X(0, sd_bus_message_peek_type)         \
  X(0, sd_bus_message_skip)              \
  X(0, sd_bus_message_is_method_error)   \
  X(0, sd_bus_message_is_method_call)    \
  X(0, sd_bus_message_get_path)          \
  X(0, sd_bus_message_get_sender)        \
  X(0, sd_bus_message_rewind)            \
  X(0, sd_bus_reply_method_return)       \
  X(0, sd_bus_reply_method_errorf)

struct TSdBus {
  MIDLINE_FUNCTION_TABLE(MIDLINE_SD_BUS_FUNCTIONS)
  // The library's vtable format marker, which every object vtable's first entry points at.
  const unsigned* VtableFormat = nullptr;
};

// The library, loaded on first use; null when it or any function is missing.
const TSdBus* LoadSdBus();

// Whether there is a session bus where the library itself would look for one: without one the
// library is not even loaded.
bool SessionBusNamed();

// What a bus connection's descriptor waits for, asked before each wait of the loop: to write when
// output a full socket held back is queued, and the time the first call it waits on times out
// (at once while messages it has read wait to be processed, or once the connection failed).
TWindowSystem::TWaitFor BusWaitFor(const TSdBus& Lib, sd_bus* Bus);

}  // namespace atspi
