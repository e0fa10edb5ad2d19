// Linux: the module's resources are compiled in, the program's file is /proc/self/exe, and
// screen readers meet the program through the accessibility bridge, whichever window system it
// runs on.
#include "ui/Platform.h"

#include <unistd.h>

#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/atspi/Bridge.h"

namespace platform {

std::string_view Resource(std::string_view Name) {
  if (auto embedded = FindEmbeddedResource(Name)) return *embedded;
  throw EResNotFound("Resource " + std::string(Name) + " not found");
}

std::string ExecutablePath() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return "midline";
  path.resize(static_cast<std::size_t>(n));
  return path;
}

void StartAccessibility(TWindowSystem& System) {
  atspi::StartAfterFirstFrame(System);
}

void StopAccessibility() noexcept {
  atspi::Stop();
}

}  // namespace platform
