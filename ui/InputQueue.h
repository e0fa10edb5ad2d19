// SPDX-License-Identifier: MIT
// TInputQueue: the user's input in the order it was given, while the key listener holds keys.
// A key the listener holds reaches the form later (or never); a click, a touch or a close
// request that came after it must not overtake it, or it acts on what the key was about to
// change (a box the key dismisses, a form the key's handler is still drawing on). So while any
// key is held, what comes after it waits here and goes on once the keys before it were handed
// on or dropped. With no key held the queue is empty and every event goes on at once.
//
// Each waiting event names its control, which takes its events out of the queue as it is
// destroyed, so none is delivered to a control that is gone. The queue is drained from the loop,
// one event a turn: a handler may run a modal box's loop, or end one, and each event then meets
// the box as the window system would have shown it by then.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "ui/Input.h"

class TControl;
class TForm;

class TInputQueue {
 public:
  enum class TKind {
    HeldKey,      // a key the listener holds: waits until it is handed on or dropped
    Key,          // a key the listener did not hold, behind one it does
    Pointer,      // events::Pointer
    PointerLost,  // events::PointerLost
    Cancel,       // what losing the keyboard does to a press in progress (events::FocusLost)
    Close,        // events::CloseRequested
  };
  struct TEvent {
    TKind Kind = TKind::Key;
    // The form for keys and close requests; null once it is gone, and for a key dropped.
    TControl* Control = nullptr;
    TPointerAction Action = TPointerAction::Press;
    int X = 0, Y = 0;
    TKey Key = TKey::Other;
    bool Pressed = false;
    // A held key whose fate is not known yet.
    bool Waiting = false;
  };

  // How an event goes on once its turn has come (the upward seam's, ui/WindowEvents.cpp).
  using TDeliver = void (*)(const TEvent& Event) noexcept;

  TInputQueue() = default;
  TInputQueue(const TInputQueue&) = delete;
  TInputQueue& operator=(const TInputQueue&) = delete;

  // Whether nothing waits; with something waiting, events join the queue instead of going on.
  bool Empty() const noexcept { return FEvents.empty(); }
  // How many held keys still wait for the listener.
  std::size_t Waiting() const noexcept { return FWaiting; }

  // Takes a place for a key the listener holds; false without memory for it. What waits behind it
  // goes on through Deliver.
  bool HoldKey(TDeliver Deliver) noexcept;
  // The oldest key waiting was handed on (Form set) or dropped (Form null). False when no key
  // waited and nothing is queued: the caller delivers the key at once.
  bool Settle(TForm* Form, TKey Key, bool Pressed) noexcept;
  // The listener went: the keys it held never come back, and what waited behind them goes on.
  void ListenerGone() noexcept;
  // Queues Event behind what waits; false when nothing waits or without memory for it: the
  // caller delivers it at once.
  bool Queue(const TEvent& Event) noexcept;
  // The control is being destroyed: its events are dropped.
  void Forget(const TControl& Control) noexcept;

  // Delivers the event at the head of the queue if its turn has come; from the loop.
  void Turn() noexcept;

 private:
  // Whether the head of the queue can go on.
  bool Ready() const noexcept;
  // Has the loop take the next turn if the head of the queue can go on.
  void Schedule() noexcept;
  bool PostTurn() noexcept;
  void DrainHere() noexcept;
  void Deliver(const TEvent& Event) const noexcept;

  std::deque<TEvent> FEvents;
  TDeliver FDeliver = nullptr;
  // What a posted turn finds the queue by: gone with it, so a turn posted for a queue that is gone
  // does nothing.
  std::shared_ptr<TInputQueue*> FSelf;
  std::size_t FWaiting = 0;
  bool FScheduled = false;
  bool FDraining = false;
};
