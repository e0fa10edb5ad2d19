// SPDX-License-Identifier: MIT
// Resources compiled into the program module, for window systems whose executables carry none.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

struct TEmbeddedResource {
  const char* Name;
  const unsigned char* Data;
  std::size_t Size;
};

// Generated at build time from res/.
extern const TEmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

std::optional<std::string_view> FindEmbeddedResource(std::string_view Name);
