// SPDX-License-Identifier: MIT
// The user's pointer and touch screen on KWin, through its fake input protocol: runs the actions
// written, one a line, to the pipe its argument names ("move X Y" in logical coordinates of the
// screen, "press", "release": the left button; "down ID X Y", "motion ID X Y", "up ID": touch
// point ID, each in a frame of its own; "cancel": every touch point), and says "ok" on standard
// output once KWin has taken each. It
// says "ready" first, once the pointer is there. KWin hands the protocol only to a client whose
// program it can name, so the tests start this as the compositor's own user; and the seat has a
// pointer only while a fake one is there, so this one stays until it is ended.
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "kde-fake-input-client-protocol.h"

namespace {

void OnGlobal(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
              std::uint32_t Version) {
  auto& input = *static_cast<org_kde_kwin_fake_input**>(Data);
  if (std::string_view(Interface) == org_kde_kwin_fake_input_interface.name && Version >= 3)
    input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(Registry, Name, &org_kde_kwin_fake_input_interface, 3));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry{OnGlobal, OnGlobalRemove};

int Fail(const char* Message) {
  std::fprintf(stderr, "midline_kwin_pointer: %s\n", Message);
  return 1;
}

}  // namespace

int main(int Argc, char** Argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return Fail("cannot connect to the compositor");
  wl_registry* registry = wl_display_get_registry(display);
  org_kde_kwin_fake_input* input = nullptr;
  wl_registry_add_listener(registry, &kRegistry, &input);
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor went away");
  if (!input) return Fail("the compositor offers this client no fake input");
  org_kde_kwin_fake_input_authenticate(input, "midline tests", "to act as the user");
  if (wl_display_roundtrip(display) < 0) return Fail("the compositor went away");
  // Read and write: the pipe then never ends while the tests hold it closed for a moment.
  const int fd = Argc == 2 ? open(Argv[1], O_RDWR | O_CLOEXEC) : -1;
  FILE* actions = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!actions) return Fail("no pipe to read the actions from");
  std::puts("ready");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, actions)) {
    double x = 0, y = 0;
    unsigned id = 0;
    const std::string_view action = line;
    if (std::sscanf(line, "down %u %lf %lf", &id, &x, &y) == 3) {
      org_kde_kwin_fake_input_touch_down(input, id, wl_fixed_from_double(x),
                                         wl_fixed_from_double(y));
      org_kde_kwin_fake_input_touch_frame(input);
    } else if (std::sscanf(line, "motion %u %lf %lf", &id, &x, &y) == 3) {
      org_kde_kwin_fake_input_touch_motion(input, id, wl_fixed_from_double(x),
                                           wl_fixed_from_double(y));
      org_kde_kwin_fake_input_touch_frame(input);
    } else if (std::sscanf(line, "up %u", &id) == 1) {
      org_kde_kwin_fake_input_touch_up(input, id);
      org_kde_kwin_fake_input_touch_frame(input);
    } else if (action.starts_with("cancel")) {
      org_kde_kwin_fake_input_touch_cancel(input);
    } else if (std::sscanf(line, "move %lf %lf", &x, &y) == 2) {
      org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x),
                                                      wl_fixed_from_double(y));
    } else if (action.starts_with("press") || action.starts_with("release")) {
      org_kde_kwin_fake_input_button(input, BTN_LEFT,
                                     action.starts_with("press")
                                         ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
    } else {
      return Fail("an unknown action");
    }
    if (wl_display_roundtrip(display) < 0) return Fail("the compositor went away");
    std::puts("ok");
    std::fflush(stdout);
  }
  std::fclose(actions);
  wl_proxy_destroy(reinterpret_cast<wl_proxy*>(input));
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
