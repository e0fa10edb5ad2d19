// SPDX-License-Identifier: MIT
// The keys told to the registry's device event controller before the forms see them.
#include "ui/atspi/Keys.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/WindowEvents.h"
#include "ui/WindowSystem.h"

namespace atspi {
namespace {

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kControllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kController = "org.a11y.atspi.DeviceEventController";
constexpr const char* kListenerInterface = "org.a11y.atspi.DeviceEventListener";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// The protocol's event types.
constexpr std::uint32_t kKeyPressed = 0, kKeyReleased = 1;

using Clock = std::chrono::steady_clock;

}  // namespace

TKeys::TKeys(const TSdBus& Bus, TWindowSystem& System, std::function<void()> HandOn)
    : FLib(Bus), FSystem(System), FHandOn(std::move(HandOn)) {
  if (Application) Application->SetKeyListener(this);
}

TKeys::~TKeys() {
  if (Application && Application->KeyListener() == this) Application->SetKeyListener(nullptr);
  Released();
  if (FTimer >= 0) {
    FSystem.Unwatch(FTimer);
    close(FTimer);
  }
}

void TKeys::Connected(sd_bus* Bus, const char* Registry) {
  if (FTimer < 0) {
    // Without a timer no wait could be bounded: the keys then go on without the registry.
    FTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FTimer < 0) return;
    if (!FSystem.WatchReadable(FTimer, [this] { TimerExpired(); })) {
      close(FTimer);
      FTimer = -1;
      return;
    }
  }
  FBus = Bus;
  FRegistry = Registry;
  FLib.sd_bus_match_signal_async(Bus, &FRegistered, kRegistry, kControllerPath, kListenerInterface,
                                 "KeystrokeListenerRegistered", OnListenerRegistered, nullptr,
                                 this);
  FLib.sd_bus_match_signal_async(Bus, &FDeregistered, kRegistry, kControllerPath,
                                 kListenerInterface, "KeystrokeListenerDeregistered",
                                 OnListenerDeregistered, nullptr, this);
  AskListeners();
}

void TKeys::RegistryStarted(const char* Registry) {
  FRegistry = Registry;
  if (FBus) AskListeners();
}

void TKeys::RegistryGone() {
  // The keys it was asked about get their error answers from the bus.
  FListening = false;
  FRegistry.clear();
}

// The match rules name the registry, but a signal sent to the program itself passes them from
// anyone: a listener's coming and going is the registry's own word, or none.
bool TKeys::FromRegistry(sd_bus_message* M) const {
  const char* sender = FLib.sd_bus_message_get_sender(M);
  return sender && !FRegistry.empty() && FRegistry == sender;
}

void TKeys::AskListeners() {
  // An answer to an earlier question is stale now.
  FAsking = FLib.sd_bus_slot_unref(FAsking);
  if (FLib.sd_bus_call_method_async(FBus, &FAsking, kRegistry, kControllerPath, kController,
                                    "GetKeystrokeListeners", OnListeners, this, "") < 0)
    FListening = false;
}

int TKeys::OnListeners(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& k = *static_cast<TKeys*>(Self);
  char type = 0;
  const char* contents = nullptr;
  // Any listener at all: the registry matches each key against their masks itself.
  k.FListening = !k.FLib.sd_bus_message_is_method_error(M, nullptr) &&
                 k.FLib.sd_bus_message_peek_type(M, &type, &contents) > 0 && type == 'a' &&
                 k.FLib.sd_bus_message_enter_container(M, 'a', contents) > 0 &&
                 k.FLib.sd_bus_message_peek_type(M, nullptr, nullptr) > 0;
  return 0;
}

int TKeys::OnListenerRegistered(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& k = *static_cast<TKeys*>(Self);
  if (k.FromRegistry(M)) k.FListening = true;
  return 0;
}

int TKeys::OnListenerDeregistered(sd_bus_message* M, void* Self, sd_bus_error*) {
  auto& k = *static_cast<TKeys*>(Self);
  if (k.FromRegistry(M)) k.AskListeners();  // others may be left
  return 0;
}

bool TKeys::Hold(TForm& Form, const TKeyEvent& Event) noexcept {
  // Nobody listens and nothing waits: the key goes on at once, as without the bridge.
  if (FHeld.empty() && (!FListening || !FBus || FTimer < 0)) return false;
  try {
    // Whole before it joins the line: a key half made would hold up those behind it.
    THeld held;
    held.Owner = this;
    held.Form = &Form;
    held.Event = Event;
    held.Deadline = Clock::now() + kKeyWait;
    FHeld.push_back(std::move(held));
    THeld& key = FHeld.back();
    if (FListening && FBus && FTimer >= 0 && Send(key)) {
      ArmTimer();
    } else {
      // Behind keys still waiting: it goes on after them.
      key.Fate = TFate::Pass;
      FHandOn();
    }
    return true;
  } catch (...) {
    // No memory to hold it: on at once (nothing of it joined the line).
    return false;
  }
}

bool TKeys::Send(THeld& Key) {
  sd_bus_message* m = nullptr;
  const TKeyEvent& e = Key.Event;
  int r = FLib.sd_bus_message_new_method_call(FBus, &m, kRegistry, kControllerPath, kController,
                                              "NotifyListenersSync");
  const std::uint32_t type = e.Pressed ? kKeyPressed : kKeyReleased;
  const auto symbol = static_cast<std::int32_t>(e.Symbol);
  const auto time = static_cast<std::int32_t>(e.Time);
  Key.Short = FShort;
  if (r >= 0 && !Key.Short)
    r = FLib.sd_bus_message_append(m, "(uiuuisb)", type, symbol, e.Code, e.Modifiers, time,
                                   e.Text.c_str(), e.IsText ? 1 : 0);
  // X key codes and modifier masks fit in 16 bits.
  if (r >= 0 && Key.Short)
    r = FLib.sd_bus_message_append(
        m, "(uinnisb)", type, symbol, static_cast<std::int16_t>(e.Code & 0x7fff),
        static_cast<std::int16_t>(e.Modifiers & 0x7fff), time, e.Text.c_str(), e.IsText ? 1 : 0);
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(kKeyWait).count();
  if (r >= 0)
    r = FLib.sd_bus_call_async(FBus, &Key.Slot, m, OnAnswer, &Key,
                               static_cast<std::uint64_t>(wait));
  FLib.sd_bus_message_unref(m);
  return r >= 0;
}

int TKeys::OnAnswer(sd_bus_message* M, void* Held, sd_bus_error*) {
  auto& key = *static_cast<THeld*>(Held);
  if (key.Fate != TFate::Waiting) return 0;  // late: the key went on already
  TKeys& k = *key.Owner;
  if (!key.Short && k.FLib.sd_bus_message_is_method_error(M, kInvalidArgs)) {
    // A registry that reads the older form of the event: in that form from now, this key too,
    // within the time it has left.
    k.FShort = true;
    k.FLib.sd_bus_slot_unref(std::exchange(key.Slot, nullptr));
    if (k.Send(key)) return 0;
  }
  int taken = 0;
  // A registry that fails to ask its listeners has them take nothing.
  if (key.Owner->FLib.sd_bus_message_is_method_error(M, nullptr) ||
      key.Owner->FLib.sd_bus_message_read(M, "b", &taken) < 0)
    taken = 0;
  key.Owner->Decide(key, taken ? TFate::Drop : TFate::Pass);
  return 0;
}

void TKeys::Decide(THeld& Key, TFate Fate) noexcept {
  Key.Fate = Fate;
}

void TKeys::ArmTimer() noexcept {
  if (FTimer < 0) return;
  itimerspec when{};
  for (const THeld& key : FHeld) {
    if (key.Fate != TFate::Waiting) continue;
    const auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(key.Deadline - Clock::now());
    const long long ns = std::max<long long>(1, left.count());
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    break;
  }
  timerfd_settime(FTimer, 0, &when, nullptr);  // all zero: disarmed
}

void TKeys::TimerExpired() noexcept {
  std::uint64_t expirations = 0;
  if (read(FTimer, &expirations, sizeof expirations) < 0) {
    // Not yet due (a re-armed timer), or nothing to read: the deadlines below still hold.
  }
  const Clock::time_point now = Clock::now();
  for (THeld& key : FHeld) {
    if (key.Fate != TFate::Waiting || key.Deadline > now) continue;
    // No answer in time: the key goes on, and an answer coming later finds nothing to decide.
    key.Slot = FLib.sd_bus_slot_unref(key.Slot);
    Decide(key, TFate::Pass);
  }
  HandOnDecided();
}

void TKeys::HandOnDecided() noexcept {
  while (!FHeld.empty() && FHeld.front().Fate != TFate::Waiting) {
    THeld key = std::move(FHeld.front());
    FHeld.pop_front();
    FLib.sd_bus_slot_unref(key.Slot);
    bool pass = key.Fate == TFate::Pass;
    // A press held while its form lost the keyboard would leave a key down in it that it was
    // told to forget: it is dropped, and its release with it.
    if (pass && key.Form && key.Event.Pressed && !key.Form->Active()) pass = false;
    const std::uint32_t code = key.Event.Code;
    // A release goes where its press went: a form sees no release of a key it never saw
    // pressed, and no key stays down in it.
    try {
      if (key.Event.Pressed) {
        (pass ? FDown : FTaken).insert(code);
        (pass ? FTaken : FDown).erase(code);
      } else if (FDown.erase(code)) {
        pass = true;
      } else if (FTaken.erase(code)) {
        pass = false;
      }
    } catch (...) {
      // No memory to note it: the key goes by its own answer.
    }
    if (!pass || !key.Form) {
      events::KeyDropped();
      continue;
    }
    // The key's handler may run a modal box's loop: the keys behind it go on from there.
    if (!FHeld.empty()) FHandOn();
    events::KeyPassed(*key.Form, key.Event.Key, key.Event.Pressed);
  }
  ArmTimer();
}

void TKeys::FormGone(const TForm& Form) noexcept {
  for (THeld& key : FHeld)
    if (key.Form == &Form) key.Form = nullptr;
}

void TKeys::Released() noexcept {
  FRegistered = FLib.sd_bus_slot_unref(FRegistered);
  FDeregistered = FLib.sd_bus_slot_unref(FDeregistered);
  FAsking = FLib.sd_bus_slot_unref(FAsking);
  for (THeld& key : FHeld) {
    key.Slot = FLib.sd_bus_slot_unref(key.Slot);
    if (key.Fate == TFate::Waiting) key.Fate = TFate::Pass;
  }
  FBus = nullptr;
  FRegistry.clear();
  FListening = false;
  if (!FHeld.empty()) FHandOn();
}

}  // namespace atspi
