// SPDX-License-Identifier: MIT
// Windows: the module's resources are RCDATA in the executable, found through the module.
#include "ui/Platform.h"

#include "ui/Exception.h"
#include "ui/win32/Win32Text.h"

namespace platform {

// A Windows program's standard handles are not numbers the next file may take.
void PrepareProcess() noexcept {}

const char* OutOfMemory() noexcept {
  return "Out of memory";
}

std::string_view Resource(std::string_view Name) {
  const std::wstring name = win32::Widen(Name);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name.c_str(), RT_RCDATA);
  HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) throw EResNotFound("Resource " + std::string(Name) + " not found");
  return {static_cast<const char*>(bytes), SizeofResource(module, info)};
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "midline.exe";
    if (length < path.size()) return win32::Narrow({path.data(), length});
    path.resize(path.size() * 2);
  }
}

// The native controls speak to screen readers themselves.
void StartAccessibility(TWindowSystem&) {}
void StopAccessibility() noexcept {}
// The system's own colours come with the window system (TWindowSystem::NativeSystemColors).
void StartDesktopSettings(TWindowSystem&) {}
void StopDesktopSettings() noexcept {}

}  // namespace platform
