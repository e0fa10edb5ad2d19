// SPDX-License-Identifier: MIT
// Linux: the module's resources are compiled in, the program's file is the name it was started
// by, and screen readers meet the program through the accessibility bridge, whichever window
// system it runs on.
#include "ui/Platform.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>

#include "ui/EmbeddedResources.h"
#include "ui/Exception.h"
#include "ui/WindowSystem.h"
#include "ui/atspi/Bridge.h"
#include "ui/linux/DesktopPortal.h"
#include "ui/linux/Limits.h"

namespace {

std::string LinkTarget() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return "midline";
  path.resize(static_cast<std::size_t>(n));
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
  return path;
}

}  // namespace

namespace platform {

// A program started with 2>&- would otherwise have its display connection on descriptor 2, and
// its own error lines would go into the protocol stream. Where even /dev/null cannot be opened,
// the root directory read-only holds the number: writes to it fail instead of going elsewhere.
void PrepareProcess() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is fd: the ones below it are open by now.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

std::string_view Resource(std::string_view Name) {
  if (auto embedded = FindEmbeddedResource(Name)) return *embedded;
  throw EResNotFound("Resource " + std::string(Name) + " not found");
}

// The kernel keeps the file name execve was given on the new program's stack (AT_EXECFN): it
// names a symbolic link as itself, and stays right when the file is replaced or removed while
// the program runs. /proc/self/exe resolves links and reads "... (deleted)" after a replace, so
// it serves only when the kernel gave no name or started the program from a descriptor.
std::string ExecutablePath() {
  const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (!name || !*name) return LinkTarget();
  const std::string_view path = name;
  // fexecve and execveat name the file by its descriptor.
  if (path.starts_with("/dev/fd/") || path.starts_with("/proc/")) return LinkTarget();
  return std::string(path);
}

const char* OutOfMemory() noexcept {
  static char text[160];
  const char* limit = linuxui::AddressSpaceLimit();
  if (!*limit) return "Out of memory";
  std::snprintf(text, sizeof text, "Out of memory: %s", limit);
  return text;
}

void StartAccessibility(TWindowSystem& System) {
  atspi::StartAfterFirstFrame(System);
}

void StopAccessibility() noexcept {
  atspi::Stop();
}

// X11 has the settings manager, which its backend reads itself; Wayland has only the portal,
// asked once the first frame is up: the D-Bus library is neither loaded nor connected before, so
// start-up is what it is without a portal, and what the portal says is applied a frame later.
void StartDesktopSettings(TWindowSystem& System) {
  if (std::string_view(System.Name()) == "wayland")
    System.AfterFirstFrame([&System] { portal::Start(System); });
}

void StopDesktopSettings() noexcept {
  portal::Stop();
}

}  // namespace platform
