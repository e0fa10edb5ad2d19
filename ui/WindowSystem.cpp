// SPDX-License-Identifier: MIT
// The process's one window system, and what a window system does unless it says otherwise.
#include "ui/WindowSystem.h"

#include "ui/DesktopSettings.h"
#include "ui/MessageBox.h"
#include "ui/Platform.h"

namespace {

// Constant-initialised, so set before any static initialiser runs; the canvas reaches the window
// system for every pixel, so no guard either.
constinit std::unique_ptr<TWindowSystem> gCurrent;
constinit bool gConnected = false;

}  // namespace

bool TWindowSystem::Watch(int, std::function<TWaitFor()>, TCallback) {
  return false;
}

void TWindowSystem::Unwatch(int) {}

void TWindowSystem::AfterFirstFrame(TCallback) {}

void TWindowSystem::ShowError(TForm* Owner, const std::string& Caption,
                              const std::string& Message) {
  ShowMessageBox(Owner, Caption, Message);
}

std::optional<TSystemColors> TWindowSystem::NativeSystemColors() {
  return std::nullopt;
}

std::optional<TRect> TWindowSystem::ClientBounds(TNativeWindow&) {
  return std::nullopt;
}

std::optional<TWindowSystem::TClientPlace> TWindowSystem::ClientPlace(TNativeWindow& Form) {
  if (std::optional<TRect> bounds = ClientBounds(Form)) return TClientPlace{*bounds, 1};
  return std::nullopt;
}

std::optional<TSize> TWindowSystem::ScreenSize() {
  return std::nullopt;
}

std::optional<TRect> TWindowSystem::WorkArea() {
  if (std::optional<TSize> screen = ScreenSize()) return TRect{0, 0, screen->Width, screen->Height};
  return std::nullopt;
}

TWindowSystem& WindowSystem() {
  if (!gConnected) ConnectWindowSystem();
  return *gCurrent;
}

bool WindowSystemConnected() {
  return gConnected;
}

void ConnectWindowSystem() {
  if (gConnected) return;
  gCurrent = CreateWindowSystem();
  gConnected = true;
  SetNativeSystemColors(gCurrent->NativeSystemColors());
  platform::StartDesktopSettings(*gCurrent);
  platform::StartAccessibility(*gCurrent);
}

void DisconnectWindowSystem() noexcept {
  if (gConnected) platform::StopAccessibility();
  if (gConnected) platform::StopDesktopSettings();
  if (gCurrent && gConnected) gCurrent->Disconnect();
  gConnected = false;
  gCurrent.reset();
  ResetDesktopSettings();
}
