// SPDX-License-Identifier: MIT
// What a form class makes reachable by name to its stored layout: its component fields and its
// event handlers. C++ has no reflection, so each form class lists them once in a TFormClass.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Component.h"

class TForm;

struct TPublishedField {
  std::string Name;
  std::string ClassName;
  // Stores the component in the field; false if it is not of the field's class.
  std::function<bool(TForm&, TComponent*)> Assign;
};

struct TPublishedMethod {
  std::string Name;
  std::function<TNotifyEvent(TForm&)> Bind;
};

struct TFormClass {
  std::string ClassName;
  std::vector<TPublishedField> Fields;
  std::vector<TPublishedMethod> Methods;

  const TPublishedField* FindField(const std::string& Name) const;
  const TPublishedMethod* FindMethod(const std::string& Name) const;
};

// A pointer to a member of TOwner of type TValue.
template <class TOwner, class TValue>
using TMemberOf = TValue TOwner::*;

template <class TOwnerForm, class TFieldClass>
TPublishedField PublishedField(std::string Name, std::string ClassName,
                               TMemberOf<TOwnerForm, TFieldClass*> Member) {
  return {std::move(Name), std::move(ClassName), [Member](TForm& Form, TComponent* Component) {
            auto* typed = dynamic_cast<TFieldClass*>(Component);
            if (!typed) return false;
            static_cast<TOwnerForm&>(Form).*Member = typed;
            return true;
          }};
}

template <class TOwnerForm>
TPublishedMethod PublishedMethod(std::string Name, void (TOwnerForm::*Method)(TObject*)) {
  return {std::move(Name), [Method](TForm& Form) -> TNotifyEvent {
            auto* self = &static_cast<TOwnerForm&>(Form);
            return [self, Method](TObject* Sender) { (self->*Method)(Sender); };
          }};
}
