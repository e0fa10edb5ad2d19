// SPDX-License-Identifier: MIT
// TInputQueue: the events waiting behind keys held for the key listener. Delivering one is the
// upward seam's business (ui/WindowEvents.cpp, which hands its way in with each held key); this
// is the waiting.
#include "ui/InputQueue.h"

#include <exception>

#include "ui/Form.h"
#include "ui/WindowSystem.h"

bool TInputQueue::HoldKey(TDeliver Deliver) noexcept {
  FDeliver = Deliver;
  try {
    TEvent held;
    held.Kind = TKind::HeldKey;
    held.Waiting = true;
    FEvents.push_back(held);
    ++FWaiting;
    return true;
  } catch (...) {
    return false;
  }
}

bool TInputQueue::Settle(TForm* Form, TKey Key, bool Pressed) noexcept {
  for (TEvent& e : FEvents) {
    if (!e.Waiting) continue;
    e.Waiting = false;
    --FWaiting;
    e.Control = Form;
    e.Key = Key;
    e.Pressed = Pressed;
    Schedule();
    return true;
  }
  // No place was taken for it (no memory then): it goes behind what waits, or on at once.
  if (!Form) return true;
  TEvent key;
  key.Kind = TKind::Key;
  key.Control = Form;
  key.Key = Key;
  key.Pressed = Pressed;
  return Queue(key);
}

void TInputQueue::ListenerGone() noexcept {
  for (TEvent& e : FEvents) {
    if (!e.Waiting) continue;
    e.Waiting = false;
    e.Control = nullptr;
  }
  FWaiting = 0;
  Schedule();
}

bool TInputQueue::Queue(const TEvent& Event) noexcept {
  if (FEvents.empty()) return false;
  try {
    FEvents.push_back(Event);
    return true;
  } catch (...) {
    return false;
  }
}

void TInputQueue::Forget(const TControl& Control) noexcept {
  // A turn already scheduled finds whatever heads the queue then, so nothing is scheduled here
  // (a destructor may run while the window system is going).
  for (auto it = FEvents.begin(); it != FEvents.end();) {
    if (it->Control != &Control) {
      ++it;
    } else if (it->Kind == TKind::HeldKey) {
      it->Control = nullptr;  // keeps its place: dropped when its turn comes
      ++it;
    } else {
      it = FEvents.erase(it);
    }
  }
}

bool TInputQueue::Ready() const noexcept {
  return !FEvents.empty() && !FEvents.front().Waiting;
}

bool TInputQueue::PostTurn() noexcept {
  if (!WindowSystemConnected()) return false;
  try {
    if (!FSelf) FSelf = std::make_shared<TInputQueue*>(this);
    WindowSystem().Post([self = std::weak_ptr<TInputQueue*>(FSelf)] {
      if (const auto queue = self.lock()) (*queue)->Turn();
    });
    return FScheduled = true;
  } catch (...) {
    return false;
  }
}

void TInputQueue::Schedule() noexcept {
  if (!FScheduled && Ready() && !PostTurn()) DrainHere();
}

// Without a loop to post to (or the memory to post), the events go on from here, in order.
void TInputQueue::DrainHere() noexcept {
  if (FDraining) return;  // the loop below takes what was added
  FDraining = true;
  while (Ready()) {
    const TEvent event = FEvents.front();
    FEvents.pop_front();
    Deliver(event);
  }
  FDraining = false;
}

void TInputQueue::Deliver(const TEvent& Event) const noexcept {
  if (FDeliver) FDeliver(Event);
}

void TInputQueue::Turn() noexcept {
  FScheduled = false;
  if (!Ready()) return;
  const TEvent event = FEvents.front();
  FEvents.pop_front();
  // The next one at the loop's next turn, posted before this one's handler runs: it may start a
  // modal box's loop, which then takes the queue on, or end one, which the next event then finds
  // gone, as it would have with the window system's own events.
  const bool next = Ready() && PostTurn();
  Deliver(event);
  if (!next) Schedule();
}
