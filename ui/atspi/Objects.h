// SPDX-License-Identifier: MIT
// The accessible objects the bridge serves: the application at the root, each shown form under
// it, each form's controls under that. They are read from the core at every question, so they
// are never out of date, and the core's focus and activation changes become the protocol's
// events.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/FormObserver.h"
#include "ui/atspi/SdBus.h"

class TWindowSystem;

namespace atspi {

class TKeys;

inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

class TObjects final : public TFormObserver {
 public:
  TObjects(const TSdBus& Bus, TWindowSystem& System);
  ~TObjects() override;

  // Takes note of the forms shown already and follows the core from now on.
  void FollowForms();
  // Serves the objects on Bus, not yet registered; false if the library refuses.
  bool Publish(sd_bus* Bus);
  // The connection's own name on the bus, which every reference to an object carries.
  void Named(std::string UniqueName) { FUniqueName = std::move(UniqueName); }
  // The registry took the application in under the desktop Name, Path: events go out from now.
  void Embedded(std::string Name, std::string Path);
  // The bus is gone.
  void Released() noexcept;
  // Announces the active form and its focused control, as their activation would have.
  void AnnounceActive();
  // Presses what assistive tools asked to press since the last call.
  void RunPresses();

  void FormShown(TForm& Form) override;
  void FormHidden(TForm& Form) override;
  void FormActivated(TForm& Form, bool Active) override;
  void FocusChanged(TForm& Form, TControl* Focused) override;

  // What a path names: the application (no form), a form (no control) or one of its controls.
  struct TNode {
    TForm* Form = nullptr;
    TControl* Control = nullptr;
    explicit operator bool() const { return Form || Control; }
  };

  // For the handlers in Objects.cpp.
  const TSdBus& Lib;
  TWindowSystem& System;
  const std::string& UniqueName() const { return FUniqueName; }
  std::pair<std::string, std::string> Parent() const { return FParent; }
  // Resolves Path against the live tree; Found is false when it names nothing (any more).
  TNode Resolve(const char* Path, bool& Found) const;
  std::string PathOf(const TNode& Node) const;
  const std::vector<std::pair<TForm*, unsigned>>& Forms() const { return FForms; }
  void QueuePress(std::string Path) { FPresses.push_back(std::move(Path)); }
  int ApplicationId = 0;
  // The keys on their way, which a form going away takes with it.
  TKeys* Keys = nullptr;

 private:
  void Emit(const TNode& Source, const char* Interface, const char* Member, const char* Detail,
            int Detail1, int Detail2 = 0, const char* Name = nullptr);
  void EmitChildrenChanged(bool Added, int Index, const TNode& Child);
  void AnnounceFocus(TForm& Form, bool Focused);
  // Tells the focus moved off the control last announced as focused, if it still exists.
  void AnnounceFocusLeft();

  sd_bus* FBus = nullptr;
  std::vector<sd_bus_slot*> FSlots;
  std::vector<sd_bus_vtable> FVtables[6];
  std::string FUniqueName;
  std::pair<std::string, std::string> FParent{"", "/org/a11y/atspi/null"};
  bool FEmbedded = false;
  // Shown top-level forms, in the order they showed, each with the number in its path.
  std::vector<std::pair<TForm*, unsigned>> FForms;
  unsigned FNextFormId = 1;
  std::vector<std::string> FPresses;
  // The control last announced as focused.
  TNode FFocused;
};

}  // namespace atspi
