// SPDX-License-Identifier: MIT
// The accessibility bridge: finding the bus, registering, and announcing what changes. The
// objects themselves, their interfaces and their answers are in Objects.cpp.
#include "ui/atspi/Bridge.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ui/Application.h"
#include "ui/WindowSystem.h"
#include "ui/atspi/Keys.h"
#include "ui/atspi/Objects.h"

namespace atspi {
namespace {

// How many messages one turn of the loop takes from a bus before the window's own events get
// their turn again.
constexpr int kMessagesPerTurn = 64;

// The bus's own name, which no other connection can take: the sender of every signal of the bus
// itself. Any connection may send any signal straight to the program, whatever its match rules.
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kRegistryName = "org.a11y.atspi.Registry";

// One bus connection and the descriptor the loop watches for it.
struct TConnection {
  sd_bus* Bus = nullptr;
  int Fd = -1;
  bool Processing = false;
  // Failed, or of no more use: closed on the next turn of the loop.
  bool Lost = false;
};

// Finds the accessibility bus, connects and registers; the objects answer from there on.
class TBridge {
 public:
  TBridge(TWindowSystem& System, const TSdBus& Bus)
      : FSystem(System),
        FLib(Bus),
        FObjects(Bus, System),
        FKeys(Bus, System, [this] { PostWhileAlive([this] { FKeys.HandOnDecided(); }); }) {
    FObjects.Keys = &FKeys;
  }
  ~TBridge();
  void StartServing();

 private:
  bool Watch(TConnection& C);
  TWindowSystem::TWaitFor WaitFor(TConnection& C);
  void Readable(TConnection& C);
  void PostWhileAlive(TWindowSystem::TCallback Callback);
  void Close(TConnection& C) noexcept;
  void FindAccessibilityBus();
  void Connect(const char* Address);
  void Embed();
  void EmbedOnce();

  static int OnStatus(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnStatusChanged(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnAddress(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnConnected(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnEmbedded(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnRegistryOwner(sd_bus_message* M, void* Self, sd_bus_error*);

  TWindowSystem& FSystem;
  const TSdBus& FLib;
  TObjects FObjects;
  TKeys FKeys;
  TConnection FSession, FA11y;
  bool FAsked = false;
  // Keys are followed from the first registration on.
  bool FKeysFollowed = false;
  // The registry's unique name as the bus last told it (empty while it has none), and the one
  // that took the application in: the program registers once with each registry.
  std::string FRegistry, FEmbeddedWith;
  bool FEmbedding = false;
};

TBridge* gBridge = nullptr;

// Reads an a{sv} of booleans: whether any of the two accessibility switches is on.
bool AnySwitchOn(const TSdBus& Lib, sd_bus_message* M) {
  bool on = false;
  if (Lib.sd_bus_message_enter_container(M, 'a', "{sv}") <= 0) return false;
  while (Lib.sd_bus_message_enter_container(M, 'e', "sv") > 0) {
    const char* name = nullptr;
    if (Lib.sd_bus_message_read(M, "s", &name) < 0) return on;
    const bool wanted =
        std::strcmp(name, "IsEnabled") == 0 || std::strcmp(name, "ScreenReaderEnabled") == 0;
    int value = 0;
    if (wanted && Lib.sd_bus_message_enter_container(M, 'v', "b") > 0) {
      if (Lib.sd_bus_message_read(M, "b", &value) < 0) return on;
      Lib.sd_bus_message_exit_container(M);
      on = on || value;
    } else if (Lib.sd_bus_message_skip(M, "v") < 0) {
      return on;
    }
    Lib.sd_bus_message_exit_container(M);
  }
  return on;
}

}  // namespace

TBridge::~TBridge() {
  Close(FSession);
  Close(FA11y);
}

namespace {

// An accessibility bus handed to the program itself, as sandboxes hand one over: taken as it is,
// whatever the session bus would say.
const char* HandedOverAddress() {
  const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
  return address && *address ? address : nullptr;
}

}  // namespace

void TBridge::StartServing() {
  FObjects.FollowForms();
  if (const char* address = HandedOverAddress()) return Connect(address);
  if (FLib.sd_bus_open_user(&FSession.Bus) < 0 || !Watch(FSession)) return Close(FSession);
  // The switches' owner starts on demand; if nothing answers, nothing else happens.
  if (FLib.sd_bus_call_method_async(FSession.Bus, nullptr, "org.a11y.Bus", "/org/a11y/bus",
                                    "org.freedesktop.DBus.Properties", "GetAll", OnStatus, this,
                                    "s", "org.a11y.Status") < 0)
    Close(FSession);
}

bool TBridge::Watch(TConnection& C) {
  C.Fd = FLib.sd_bus_get_fd(C.Bus);
  if (C.Fd < 0) return false;
  TConnection* c = &C;
  const auto waitFor = [this, c] { return WaitFor(*c); };
  if (!FSystem.Watch(C.Fd, waitFor, [this, c] { Readable(*c); })) {
    C.Fd = -1;
    return false;
  }
  return true;
}

// What the library waits for, asked before each wait of the loop: to write when output a full
// socket held back is queued (a signal sent from anywhere may leave some), and the time the
// first call it waits on times out (at once while messages it has read wait to be processed).
TWindowSystem::TWaitFor TBridge::WaitFor(TConnection& C) {
  return BusWaitFor(FLib, C.Bus);
}

// Called when the bus can be read or written or a call timed out; the library does each.
void TBridge::Readable(TConnection& C) {
  if (!C.Bus || C.Processing) return;
  C.Processing = true;
  int r = 0;
  for (int i = 0; i < kMessagesPerTurn && (r = FLib.sd_bus_process(C.Bus, nullptr)) > 0; ++i) {
  }
  C.Processing = false;
  if (r < 0) C.Lost = true;
  // Not from inside the descriptor's own callback. More already read comes at the next turn:
  // the library's timeout is then now.
  if (C.Lost) PostWhileAlive([this, c = &C] { Close(*c); });
  FObjects.RunPresses();
  FKeys.HandOnDecided();
}

void TBridge::PostWhileAlive(TWindowSystem::TCallback Callback) {
  FSystem.Post([Callback = std::move(Callback)] {
    if (gBridge) Callback();
  });
}

void TBridge::Close(TConnection& C) noexcept {
  if (!C.Bus) return;
  if (C.Fd >= 0) FSystem.Unwatch(C.Fd);
  FLib.sd_bus_close(C.Bus);
  FLib.sd_bus_unref(C.Bus);
  C = {};
  if (&C == &FA11y) {
    FKeys.Released();
    FObjects.Released();
  }
}

int TBridge::OnStatus(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& b = *static_cast<TBridge*>(Self);
  if (b.FLib.sd_bus_message_is_method_error(M, nullptr)) {
    b.FSession.Lost = true;  // no accessibility bus here
  } else if (AnySwitchOn(b.FLib, M)) {
    b.FindAccessibilityBus();
  } else {
    // Off for now: a screen reader started later turns it on.
    b.FLib.sd_bus_match_signal_async(b.FSession.Bus, nullptr, "org.a11y.Bus", "/org/a11y/bus",
                                     "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                     OnStatusChanged, nullptr, Self);
  }
  return 0;
}

int TBridge::OnStatusChanged(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& b = *static_cast<TBridge*>(Self);
  const char* interface = nullptr;
  if (b.FLib.sd_bus_message_read(M, "s", &interface) < 0 ||
      std::strcmp(interface, "org.a11y.Status") != 0)
    return 0;
  if (AnySwitchOn(b.FLib, M)) b.FindAccessibilityBus();
  return 0;
}

void TBridge::FindAccessibilityBus() {
  if (FAsked) return;
  FAsked = true;
  // Where the desktop published it for its programs (the X root window), before the session's
  // launcher is asked, as toolkits look for it.
  if (const std::string published = FSystem.AccessibilityBusAddress(); !published.empty()) {
    FSession.Lost = true;
    return Connect(published.c_str());
  }
  if (FLib.sd_bus_call_method_async(FSession.Bus, nullptr, "org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus", "GetAddress", OnAddress, this, "") < 0)
    FSession.Lost = true;
}

int TBridge::OnAddress(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& b = *static_cast<TBridge*>(Self);
  // The session bus has told all it is asked.
  b.FSession.Lost = true;
  const char* address = nullptr;
  if (b.FLib.sd_bus_message_is_method_error(M, nullptr) ||
      b.FLib.sd_bus_message_read(M, "s", &address) < 0 || !address || !*address)
    return 0;
  b.Connect(address);
  return 0;
}

void TBridge::Connect(const char* Address) {
  TConnection& c = FA11y;
  if (FLib.sd_bus_new(&c.Bus) < 0) return;
  if (FLib.sd_bus_set_address(c.Bus, Address) < 0 || FLib.sd_bus_set_bus_client(c.Bus, 1) < 0 ||
      FLib.sd_bus_start(c.Bus) < 0 || !FObjects.Publish(c.Bus) || !Watch(c))
    return Close(c);
  // A registry that restarts knows nothing of the program: it registers again then. The desktop
  // starts the registry on the first question to it, so this follows a restart but makes none.
  if (FLib.sd_bus_add_match_async(c.Bus, nullptr,
                                  "type='signal',sender='org.freedesktop.DBus',"
                                  "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                  "arg0='org.a11y.atspi.Registry'",
                                  OnRegistryOwner, nullptr, this) < 0)
    return Close(c);
  // The unique name that Embed passes is known once the bus has answered a first call; asking
  // for it sooner would wait.
  if (FLib.sd_bus_call_method_async(c.Bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.Peer", "Ping", OnConnected, this, "") < 0)
    Close(c);
}

int TBridge::OnConnected(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& b = *static_cast<TBridge*>(Self);
  const char* unique = nullptr;
  if (b.FLib.sd_bus_message_is_method_error(M, nullptr) ||
      b.FLib.sd_bus_get_unique_name(b.FA11y.Bus, &unique) < 0) {
    b.FA11y.Lost = true;
    return 0;
  }
  b.FObjects.Named(unique);
  b.EmbedOnce();
  return 0;
}

// Registers unless the registry the bus last named took the application in already, or a
// registration is on its way (a registry the call starts answers it).
void TBridge::EmbedOnce() {
  if (FEmbedding || FObjects.UniqueName().empty()) return;
  if (!FEmbeddedWith.empty() && FEmbeddedWith == FRegistry) return;
  FEmbedding = true;
  Embed();
}

void TBridge::Embed() {
  if (FLib.sd_bus_call_method_async(FA11y.Bus, nullptr, kRegistryName, kRootPath,
                                    "org.a11y.atspi.Socket", "Embed", OnEmbedded, this, "(so)",
                                    FObjects.UniqueName().c_str(), kRootPath) < 0)
    FA11y.Lost = true;
}

int TBridge::OnRegistryOwner(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& b = *static_cast<TBridge*>(Self);
  const char* sender = b.FLib.sd_bus_message_get_sender(M);
  if (!sender || std::strcmp(sender, kBusName) != 0) return 0;  // not the bus's word
  const char* name = nullptr;
  const char* before = nullptr;
  const char* after = nullptr;
  if (b.FLib.sd_bus_message_read(M, "sss", &name, &before, &after) < 0 ||
      std::strcmp(name, kRegistryName) != 0)
    return 0;
  b.FRegistry = after ? after : "";
  if (b.FRegistry.empty()) {
    b.FKeys.RegistryGone();
    return 0;
  }
  // Back (or new): it has no listeners of ours and no application until told again.
  b.EmbedOnce();
  return 0;
}

int TBridge::OnEmbedded(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& b = *static_cast<TBridge*>(Self);
  b.FEmbedding = false;
  const char* name = nullptr;
  const char* path = nullptr;
  const char* registry = b.FLib.sd_bus_message_get_sender(M);
  if (b.FLib.sd_bus_message_is_method_error(M, nullptr) ||
      b.FLib.sd_bus_message_read(M, "(so)", &name, &path) < 0 || !registry) {
    // A registry that went while it was asked: the one the bus names next is asked again.
    if (b.FEmbeddedWith.empty()) b.FA11y.Lost = true;
    return 0;
  }
  b.FEmbeddedWith = registry;
  if (b.FRegistry.empty()) b.FRegistry = registry;
  b.FObjects.Embedded(name, path);
  if (!std::exchange(b.FKeysFollowed, true)) {
    b.FKeys.Connected(b.FA11y.Bus, registry);
  } else {
    b.FKeys.RegistryStarted(registry);
  }
  // Another registry took the name meanwhile: it is told too.
  if (b.FRegistry != registry) b.EmbedOnce();
  // The window came up before the bridge did, or the registry is new: say now what a screen
  // reader would have heard.
  b.FObjects.AnnounceActive();
  return 0;
}

void StartAfterFirstFrame(TWindowSystem& System) {
  System.AfterFirstFrame([&System] {
    if (gBridge || !(SessionBusNamed() || HandedOverAddress())) return;
    const TSdBus* bus = LoadSdBus();
    if (!bus) return;  // no D-Bus library: no screen reader can be listening either
    gBridge = new TBridge(System, *bus);
    gBridge->StartServing();
  });
}

void Stop() noexcept {
  delete std::exchange(gBridge, nullptr);
}

}  // namespace atspi
