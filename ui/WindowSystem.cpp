// The process's one window system, and what a window system does unless it says otherwise.
#include "ui/WindowSystem.h"

#include "ui/Exception.h"
#include "ui/MessageBox.h"
#include "ui/Platform.h"

namespace {

std::unique_ptr<TWindowSystem>& Current() {
  static std::unique_ptr<TWindowSystem> current;
  return current;
}

bool& IsConnected() {
  static bool connected = false;
  return connected;
}

}  // namespace

bool TWindowSystem::WatchReadable(int, TCallback) {
  return false;
}

void TWindowSystem::Unwatch(int) {}

void TWindowSystem::AfterFirstFrame(TCallback) {}

void TWindowSystem::ShowError(TForm* Owner, const std::string& Caption,
                              const std::string& Message) {
  ShowMessageBox(Owner, Caption, Message);
}

TRGB TWindowSystem::SystemColor(int Index) {
  return ClassicSystemColor(Index);
}

std::optional<TRect> TWindowSystem::ClientBounds(TNativeWindow&) {
  return std::nullopt;
}

std::optional<TSize> TWindowSystem::ScreenSize() {
  return std::nullopt;
}

TWindowSystem& WindowSystem() {
  if (!IsConnected()) throw EInvalidOperation("No window system is connected");
  return *Current();
}

bool WindowSystemConnected() {
  return IsConnected();
}

void ConnectWindowSystem() {
  if (IsConnected()) return;
  auto& current = Current();
  if (!current) current = CreateWindowSystem();
  current->Connect();
  IsConnected() = true;
  platform::StartAccessibility(*current);
}

void DisconnectWindowSystem() noexcept {
  auto& current = Current();
  if (IsConnected()) platform::StopAccessibility();
  if (current && IsConnected()) current->Disconnect();
  IsConnected() = false;
  current.reset();
}
