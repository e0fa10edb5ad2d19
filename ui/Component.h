// SPDX-License-Identifier: MIT
// TComponent: a named object that owns, and at its end destroys, the components created with it
// as their owner.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Object.h"

// An event handler: the component that raised it is Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  // Destroys the owned components, newest first, then leaves the owner's list.
  ~TComponent() override;

  std::string Name;

  TComponent* Owner() const { return FOwner; }
  const std::vector<TComponent*>& Components() const { return FComponents; }
  TComponent* FindComponent(std::string_view AName) const;

 private:
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};
