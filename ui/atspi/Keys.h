// SPDX-License-Identifier: MIT
// The keys on their way to the forms, told to the accessibility registry first: a screen reader
// listens for keys there and takes those that are its own commands. Only while a listener is
// registered; each key waits for the registry's answer at most kKeyWait, in the order the keys
// came.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>

#include "ui/FormObserver.h"
#include "ui/Input.h"
#include "ui/atspi/SdBus.h"

class TWindowSystem;

namespace atspi {

// Long enough for a screen reader in the middle of starting speech to answer (an idle one
// answers far sooner), short enough that with a registry that hangs every key still arrives, this
// late, and the program stays usable.
inline constexpr std::chrono::milliseconds kKeyWait{500};

class TKeys final : public TKeyListener {
 public:
  // HandOn is how the keys ask to be handed on from the loop, outside the bus's processing.
  TKeys(const TSdBus& Bus, TWindowSystem& System, std::function<void()> HandOn);
  ~TKeys() override;

  // The bus the registry is on, and the registry's unique name there: follows its keystroke
  // listeners from now.
  void Connected(sd_bus* Bus, const char* Registry);
  // A registry (again) on the bus, by its unique name: asks it for its listeners.
  void RegistryStarted(const char* Registry);
  // The registry left the bus: nobody listens until it comes back.
  void RegistryGone();
  // The bus is gone: the keys waiting go on as if let through.
  void Released() noexcept;
  // The form is going: its keys waiting are dropped.
  void FormGone(const TForm& Form) noexcept;
  // Hands on the keys at the head of the line whose fate is known, in order.
  void HandOnDecided() noexcept;

  bool Hold(TForm& Form, const TKeyEvent& Event) noexcept override;

 private:
  enum class TFate { Waiting, Pass, Drop };
  struct THeld {
    TKeys* Owner = nullptr;
    TForm* Form = nullptr;
    TKeyEvent Event;
    std::chrono::steady_clock::time_point Deadline;
    TFate Fate = TFate::Waiting;
    sd_bus_slot* Slot = nullptr;
    // Sent in the older form.
    bool Short = false;
  };

  bool Send(THeld& Key);
  void Decide(THeld& Key, TFate Fate) noexcept;
  void ArmTimer() noexcept;
  void TimerExpired() noexcept;
  void AskListeners();

  static int OnAnswer(sd_bus_message* M, void* Held, sd_bus_error*);
  static int OnListeners(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnListenerRegistered(sd_bus_message* M, void* Self, sd_bus_error*);
  static int OnListenerDeregistered(sd_bus_message* M, void* Self, sd_bus_error*);
  bool FromRegistry(sd_bus_message* M) const;

  const TSdBus& FLib;
  TWindowSystem& FSystem;
  std::function<void()> FHandOn;
  sd_bus* FBus = nullptr;
  sd_bus_slot* FRegistered = nullptr;
  sd_bus_slot* FDeregistered = nullptr;
  sd_bus_slot* FAsking = nullptr;
  bool FListening = false;
  // The registry's unique name: only its word on listeners counts.
  std::string FRegistry;
  // The registry reads the event in its older form, code and modifiers in 16 bits (up to
  // at-spi2-core 2.46 or so), not as the interface describes it.
  bool FShort = false;
  // Keys held, oldest first; a list, as each answer finds its own key by its address.
  std::list<THeld> FHeld;
  // Hardware codes of keys down that the form saw, and of those a listener took: a key's
  // release goes where its press went.
  std::set<std::uint32_t> FDown, FTaken;
  int FTimer = -1;
};

}  // namespace atspi
