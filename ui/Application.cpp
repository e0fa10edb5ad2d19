// SPDX-License-Identifier: MIT
// TApplication: start-up, the loop, shut-down and the default exception display.
#include "ui/Application.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "ui/Exception.h"
#include "ui/LayoutReader.h"
#include "ui/Platform.h"
#include "ui/Published.h"
#include "ui/Text.h"
#include "ui/WindowSystem.h"

TApplication* Application = nullptr;

namespace {

// Kept back from the start and let go when an allocation fails, so that the failure can still be
// thrown, caught and told: the C++ runtime's own room for exceptions is taken from the same heap
// before main, and where that was already short it has none, and a throw ends the program.
// Larger than that room as the runtime sizes it on 64-bit: where this can be had at the start, so
// could that.
// Under malloc's threshold for mappings of their own, so that once let go it serves the next
// small allocations from the heap rather than going back to the system.
constexpr std::size_t kReserveBytes = 96 * 1024;
void* gReserve = nullptr;

[[noreturn]] void LetGoOfReserve() {
  std::free(std::exchange(gReserve, nullptr));
  throw std::bad_alloc();
}

}  // namespace

bool KeepMemoryReserve() noexcept {
  if (!gReserve) gReserve = std::malloc(kReserveBytes);
  return gReserve != nullptr;
}

const char* Described(const std::exception& E) noexcept {
  return dynamic_cast<const std::bad_alloc*>(&E) ? platform::OutOfMemory() : E.what();
}

TApplication::TApplication()
    : TComponent(nullptr), Title(DefaultTitle(platform::ExecutablePath())) {}

TApplication::~TApplication() {
  // Forms first, while the window system is still there; then the references that named them.
  while (!Components().empty()) delete Components().back();
  for (auto& reset : FResets) reset();
}

void TApplication::Initialize() {
  ConnectWindowSystem();
}

void TApplication::InitForm(TForm& Form) {
  Initialize();
  const TFormClass* info = Form.ClassInfo();
  if (!info) throw EResNotFound("A form of class TForm has no stored layout");
  std::string resource = info->ClassName;
  for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ReadLayout(Form, platform::Resource(resource), resource);
  Form.SelectFirst();
  Form.ScaleForDensity(WindowSystem().ScreenPixelsPerInch());
  Form.CreateHandle();
  if (!FMainForm) FMainForm = &Form;
}

void TApplication::Run() {
  if (!FMainForm || FTerminated) return;
  FMainForm->Show();
  if (!FTerminated) WindowSystem().RunLoop();
}

void TApplication::Terminate() {
  if (FTerminated) return;
  FTerminated = true;
  if (WindowSystemConnected()) WindowSystem().Quit();
}

void TApplication::ShowException(std::string_view Message) noexcept {
  bool shown = false;
  try {
    if (WindowSystemConnected()) {
      WindowSystem().ShowError(FMainForm, Title, std::string(Message));
      shown = true;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: could not show an error box: %s\n", Title.c_str(), Described(e));
  } catch (...) {
  }
  if (!shown)
    std::fprintf(stderr, "%s: %.*s\n", Title.c_str(), static_cast<int>(Message.size()),
                 Message.data());
  KeepMemoryReserve();  // told: the next failed allocation can be told too
}

std::string DefaultTitle(std::string_view ExecutablePath) {
  std::string_view name = ExecutablePath;
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name = name.substr(slash + 1);
  // A leading dot starts a hidden file's name, not an extension.
  if (auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0)
    name = name.substr(0, dot);
  // A file name is any bytes; the title is shown, so it must be text.
  const std::string title = ValidUtf8(name);
  // The first character (all its bytes) stays as it is.
  std::size_t first = 0;
  if (!title.empty()) NextCodePoint(title, first);
  const std::string_view head = std::string_view(title).substr(0, first);
  return std::string(head) + LowerCase(std::string_view(title).substr(first), head);
}

int RunProgram(void (*Body)()) {
  platform::PrepareProcess();  // before any file is opened
  // Before anything that allocates: a start where not even the reserve can be had is told
  // without the heap.
  std::set_new_handler(LetGoOfReserve);
  if (!KeepMemoryReserve()) {
    std::fprintf(stderr, "midline: %s\n", platform::OutOfMemory());
    return 1;
  }
  int code = 0;
  try {
    Application = new TApplication();
    try {
      Body();
    } catch (const std::bad_alloc& e) {
      // One line, as for no font: a box would need the memory that is not there.
      std::fprintf(stderr, "%s: %s\n", Application->Title.c_str(), Described(e));
      code = 1;
    } catch (const EWindowLost& e) {
      std::fprintf(stderr, "%s: %s\n", Application->Title.c_str(), e.what());
      code = 1;
    } catch (const ENoFont& e) {
      std::fprintf(stderr, "%s: %s\n", Application->Title.c_str(), e.what());
      code = 1;
    } catch (const std::exception& e) {
      // Where no box can be shown, ShowException writes the line itself.
      if (WindowSystemConnected())
        std::fprintf(stderr, "%s: %s\n", Application->Title.c_str(), e.what());
      Application->ShowException(e.what());
      code = 1;
    } catch (...) {
      Application->ShowException("Unknown failure during start-up");
      code = 1;
    }
    delete Application;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "midline: %s\n", Described(e));
    code = 1;
  }
  Application = nullptr;
  DisconnectWindowSystem();
  std::set_new_handler(nullptr);
  std::free(std::exchange(gReserve, nullptr));
  return code;
}
