// SPDX-License-Identifier: MIT
// TComponent: ownership along the owner chain.
#include "ui/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // A destroyed child removes itself from FComponents, so always take the last one.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner) std::erase(FOwner->FComponents, this);
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  auto it = std::find_if(FComponents.begin(), FComponents.end(),
                         [&](const TComponent* c) { return c->Name == AName; });
  return it == FComponents.end() ? nullptr : *it;
}
