// SPDX-License-Identifier: MIT
// Look-up in a form class's published table.
#include "ui/Published.h"

#include <algorithm>

// Both look-ups scan in list order for an exact, case-sensitive name: the first duplicate wins, no
// match gives null.
const TPublishedField* TFormClass::FindField(const std::string& Name) const {
  auto it = std::find_if(Fields.begin(), Fields.end(), [&](auto& f) { return f.Name == Name; });
  return it == Fields.end() ? nullptr : &*it;
}

const TPublishedMethod* TFormClass::FindMethod(const std::string& Name) const {
  auto it = std::find_if(Methods.begin(), Methods.end(), [&](auto& m) { return m.Name == Name; });
  // Points into the vector itself, so adding to Methods later can leave it dangling.
  return it == Methods.end() ? nullptr : &*it;
}
