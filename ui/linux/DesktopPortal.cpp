// SPDX-License-Identifier: MIT
// The settings portal: ReadAll at start, SettingChanged after, each value checked for its type.
#include "ui/linux/DesktopPortal.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ui/DesktopSettings.h"
#include "ui/WindowEvents.h"
#include "ui/WindowSystem.h"
#include "ui/atspi/SdBus.h"
#include "ui/linux/CursorEnvironment.h"

namespace portal {
namespace {

using atspi::TSdBus;

// Follows the desktop's settings over the session bus and hands them to the core. Start makes the
// one TPortal, whose Open puts the bus descriptor into the window system's loop, adds two signal
// matches and sends ReadAll. After that Ready pumps the bus, which calls OnReadAll, OnChanged or
// OnOwner; the first two pass values through Take into FSettings, and Report tells the core when
// the result differs from the last one. FOwner links them: a reply sets it, changes are taken only
// from it, and a change of owner clears it.
constexpr const char* kName = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kInterfaceSettings = "org.gnome.desktop.interface";
constexpr const char* kA11y = "org.gnome.desktop.a11y.interface";
constexpr const char* kWindowManager = "org.gnome.desktop.wm.preferences";

// How many messages one turn of the loop takes from the bus before the windows get theirs.
constexpr int kMessagesPerTurn = 64;

class TPortal {
 public:
  TPortal(TWindowSystem& System, const TSdBus& Lib) : FSystem(System), FLib(Lib) {
    linuxui::TakeCursorEnvironment(FSettings);
  }
  ~TPortal() { Close(); }
  // The loop's callbacks and the bus's both hold this object's address, so it must not be copied
  // or moved.
  TPortal(const TPortal&) = delete;
  TPortal& operator=(const TPortal&) = delete;

  bool Open();
  void Close() noexcept;

 private:
  void Ready();
  bool ReadAll();
  // One setting's value, M at its variant; a value of another type than the setting's is none.
  void Take(std::string_view Namespace, std::string_view Key, sd_bus_message* M);
  template <class T>
  std::optional<T> Value(sd_bus_message* M, char Type, bool Nested = false);
  void Report();

  static int OnReadAll(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnChanged(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnOwner(sd_bus_message* M, void* Self, sd_bus_error*);

  TWindowSystem& FSystem;
  const TSdBus& FLib;
  sd_bus* FBus = nullptr;
  // Set only while the loop watches the descriptor, so that Close knows whether there is a watch
  // to remove.
  int FFd = -1;
  // True while Ready is inside sd_bus_process, whose callbacks reach the core through Report; a
  // Ready entered from there returns at once, since sd-bus refuses to process recursively.
  bool FProcessing = false;
  std::string FOwner;  // the unique name of the portal that answered; signals only from it
  // GNOME's switch and the portal's own contrast both ask for high contrast.
  std::optional<bool> FGnomeHighContrast, FContrast;
  TDesktopSettings FSettings;
  // Empty until the first report, so the first one goes out even if every setting still has its
  // initial value.
  std::optional<TDesktopSettings> FReported;
};

TPortal* gPortal = nullptr;

// On false the bus may already be open and watched; Start then deletes the object, and the
// destructor undoes as much as was done.
bool TPortal::Open() {
  if (FLib.sd_bus_open_user(&FBus) < 0) return false;
  FFd = FLib.sd_bus_get_fd(FBus);
  if (FFd < 0 ||
      !FSystem.Watch(FFd, [this] { return atspi::BusWaitFor(FLib, FBus); }, [this] { Ready(); })) {
    FFd = -1;
    return false;
  }
  // Signals straight to the program pass any match: each callback checks who sent it.
  if (FLib.sd_bus_match_signal_async(FBus, nullptr, kName, kPath, kInterface, "SettingChanged",
                                     OnChanged, nullptr, this) < 0 ||
      FLib.sd_bus_add_match_async(FBus, nullptr,
                                  "type='signal',sender='org.freedesktop.DBus',"
                                  "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                  "arg0='org.freedesktop.portal.Desktop'",
                                  OnOwner, nullptr, this) < 0)
    return false;
  // Asked after the matches are requested, so that a change sent after the reply finds its
  // callback in place.
  return ReadAll();
}

bool TPortal::ReadAll() {
  // The 4 is the length of the "as" array and must equal the number of namespaces that follow it.
  return FLib.sd_bus_call_method_async(FBus, nullptr, kName, kPath, kInterface, "ReadAll",
                                       OnReadAll, this, "as", 4, kAppearance, kInterfaceSettings,
                                       kA11y, kWindowManager) >= 0;
}

void TPortal::Close() noexcept {
  if (!FBus) return;
  // The watch goes first: the descriptor belongs to the bus, and once that is closed its number
  // can be reused for something else.
  if (FFd >= 0) FSystem.Unwatch(FFd);
  FLib.sd_bus_close(FBus);
  FLib.sd_bus_unref(FBus);
  FBus = nullptr, FFd = -1;
}

void TPortal::Ready() {
  if (!FBus || FProcessing) return;
  FProcessing = true;
  int r = 0;
  for (int i = 0; i < kMessagesPerTurn && (r = FLib.sd_bus_process(FBus, nullptr)) > 0; ++i) {
  }
  FProcessing = false;
  // A bus that went away takes only the settings' changes with it: those had are kept. Closed
  // from the loop, not from inside the descriptor's own callback.
  if (r < 0)
    FSystem.Post([] {
      // Looked up through gPortal instead of a captured this, because Stop may have deleted the
      // portal before the posted action runs.
      if (gPortal) gPortal->Close();
    });
}

// Consumes exactly one variant from M on a match or a mismatch, so the caller can leave the
// surrounding entry or read on. T must be the C type sd-bus writes for Type: int for 'b', const
// char* for 's'. For Type 'u', a variant holding "u" is read directly; one holding "v" is entered
// and Value calls itself with Nested set, which then accepts only "u", so a third level yields
// none.
template <class T>
std::optional<T> TPortal::Value(sd_bus_message* M, char Type, bool Nested) {
  const char contents[2] = {Type, '\0'};
  char type = 0;
  const char* inside = nullptr;
  if (FLib.sd_bus_message_peek_type(M, &type, &inside) <= 0 || type != 'v' || !inside) {
    FLib.sd_bus_message_skip(M, "v");
    return std::nullopt;
  }
  // Read gives the value in a second variant where ReadAll gives it in one; either is taken.
  const bool direct = std::strcmp(inside, contents) == 0;
  const bool wrapped = !Nested && std::strcmp(inside, "v") == 0;
  if ((!direct && !wrapped) || FLib.sd_bus_message_enter_container(M, 'v', inside) <= 0) {
    FLib.sd_bus_message_skip(M, "v");
    return std::nullopt;
  }
  std::optional<T> value;
  if (direct) {
    T v{};
    if (FLib.sd_bus_message_read(M, contents, &v) > 0) value = v;
  } else {
    value = Value<T>(M, Type, true);
  }
  FLib.sd_bus_message_exit_container(M);
  return value;
}

void TPortal::Take(std::string_view Namespace, std::string_view Key, sd_bus_message* M) {
  const auto text = [&](std::string& Into) {
    // The string read points into the message, so it is copied here. An empty one leaves the
    // former value standing.
    if (const auto v = Value<const char*>(M, 's'); v && *v) Into = *v;
  };
  TDesktopSettings& s = FSettings;
  if (Namespace == kAppearance && Key == "contrast") {
    if (const auto v = Value<std::uint32_t>(M, 'u')) FContrast = *v == 1;
  } else if (Namespace == kAppearance && Key == "color-scheme") {
    // Values above 2 become 0: 2 stays 2, while 7 gives 0.
    if (const auto v = Value<std::uint32_t>(M, 'u')) s.ColorScheme = *v <= 2 ? int(*v) : 0;
  } else if (Namespace == kA11y && Key == "high-contrast") {
    if (const auto v = Value<int>(M, 'b')) FGnomeHighContrast = *v != 0;
  } else if (Namespace == kInterfaceSettings && Key == "text-scaling-factor") {
    if (const auto v = Value<double>(M, 'd')) s.TextScale = *v;
  } else if (Namespace == kInterfaceSettings && Key == "cursor-size") {
    if (const auto v = Value<std::int32_t>(M, 'i')) s.CursorSize = *v;
  } else if (Namespace == kInterfaceSettings && Key == "cursor-theme") {
    text(s.CursorTheme);
  } else if (Namespace == kInterfaceSettings && Key == "gtk-theme") {
    text(s.ThemeName);
  } else if (Namespace == kWindowManager && Key == "button-layout") {
    text(s.ButtonLayout);
  } else if (Namespace == kWindowManager && Key == "action-double-click-titlebar") {
    text(s.DoubleClickTitle);
  } else if (Namespace == kWindowManager && Key == "action-middle-click-titlebar") {
    text(s.MiddleClickTitle);
  } else if (Namespace == kWindowManager && Key == "action-right-click-titlebar") {
    text(s.RightClickTitle);
  } else if (Namespace == kWindowManager && Key == "titlebar-font") {
    text(s.TitleFont);
  } else {
    // An unknown setting must still be stepped over, or the exit from its dictionary entry in
    // OnReadAll would fail with the variant unread.
    FLib.sd_bus_message_skip(M, "v");
  }
}

void TPortal::Report() {
  FSettings.HighContrast.reset();
  // With neither source heard, HighContrast has no value, which differs from false. One source is
  // enough to turn it on: GNOME's switch off and a portal contrast of 1 give true.
  if (FGnomeHighContrast || FContrast)
    FSettings.HighContrast = FGnomeHighContrast.value_or(false) || FContrast.value_or(false);
  if (FReported == FSettings) return;
  FReported = FSettings;
  events::DesktopSettingsChanged(FSettings);
}

const char* Sender(const TSdBus& Lib, sd_bus_message* M) {
  const char* sender = Lib.sd_bus_message_get_sender(M);
  return sender ? sender : "";
}

int TPortal::OnReadAll(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& p = *static_cast<TPortal*>(Self);
  const TSdBus& lib = p.FLib;
  // No portal, or one without settings: the classic scheme, until one starts.
  if (lib.sd_bus_message_is_method_error(M, nullptr)) return 0;
  p.FOwner = Sender(lib, M);
  // a{sa{sv}}: what is read before anything malformed counts.
  if (lib.sd_bus_message_enter_container(M, 'a', "{sa{sv}}") > 0) {
    // Each turn is one namespace with its array of settings. Entering returns 0 at the end of an
    // array, which ends the loop.
    while (lib.sd_bus_message_enter_container(M, 'e', "sa{sv}") > 0) {
      const char* space = nullptr;
      if (lib.sd_bus_message_read(M, "s", &space) <= 0 ||
          lib.sd_bus_message_enter_container(M, 'a', "{sv}") <= 0)
        break;
      while (lib.sd_bus_message_enter_container(M, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (lib.sd_bus_message_read(M, "s", &key) <= 0) break;
        p.Take(space, key, M);
        lib.sd_bus_message_exit_container(M);
      }
      // Two exits for the two containers entered above: first the array of settings, then the
      // namespace's own entry. Only then does the next namespace come up.
      lib.sd_bus_message_exit_container(M);
      lib.sd_bus_message_exit_container(M);
    }
  }
  p.Report();
  return 0;
}

int TPortal::OnChanged(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& p = *static_cast<TPortal*>(Self);
  // The owner is empty before the first reply and between two portals, and Sender gives "" for a
  // message without a sender; the test for empty keeps those two from matching.
  if (p.FOwner.empty() || p.FOwner != Sender(p.FLib, M)) return 0;
  const char* space = nullptr;
  const char* key = nullptr;
  if (p.FLib.sd_bus_message_read(M, "ss", &space, &key) <= 0) return 0;
  p.Take(space, key, M);
  p.Report();
  return 0;
}

int TPortal::OnOwner(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& p = *static_cast<TPortal*>(Self);
  if (std::strcmp(Sender(p.FLib, M), "org.freedesktop.DBus") != 0) return 0;
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (p.FLib.sd_bus_message_read(M, "sss", &name, &before, &after) <= 0 ||
      std::strcmp(name, kName) != 0)
    return 0;
  // Gone: what it said holds. Back: asked anew, and only the new one is listened to.
  p.FOwner.clear();
  // The signal carries the name, its old owner and its new one. An empty new owner means nobody
  // holds the name now, so there is nobody to ask. FSettings is not reset, so a setting the new
  // portal doesn't give keeps its old value.
  if (after && *after) p.ReadAll();
  return 0;
}

}  // namespace

void Start(TWindowSystem& System) {
  // A portal whose bus was lost still counts as started, since Close leaves gPortal set; only Stop
  // makes another Start possible.
  if (gPortal || !atspi::SessionBusNamed()) return;
  const TSdBus* lib = atspi::LoadSdBus();
  if (!lib) return;
  gPortal = new TPortal(System, *lib);
  if (!gPortal->Open()) {
    delete gPortal;
    gPortal = nullptr;
  }
}

void Stop() noexcept {
  // The destructor removes the watch through the window system, which is why that must still be
  // connected. Without a portal this does nothing.
  delete gPortal;
  gPortal = nullptr;
}

}  // namespace portal
