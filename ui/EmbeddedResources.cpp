// SPDX-License-Identifier: MIT
// Look-up in the resource table generated from res/.
#include "ui/EmbeddedResources.h"

std::optional<std::string_view> FindEmbeddedResource(std::string_view Name) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i)
    if (Name == kEmbeddedResources[i].Name)
      return std::string_view(reinterpret_cast<const char*>(kEmbeddedResources[i].Data),
                              kEmbeddedResources[i].Size);
  return std::nullopt;
}
