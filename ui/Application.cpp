// TApplication: start-up, the loop, shut-down and the default exception display.
#include "ui/Application.h"

#include <cctype>
#include <cstdio>

#include "ui/Exception.h"
#include "ui/LayoutReader.h"
#include "ui/Platform.h"
#include "ui/Published.h"
#include "ui/Text.h"
#include "ui/WindowSystem.h"

TApplication* Application = nullptr;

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

void TApplication::ShowException(const std::string& Message) noexcept {
  try {
    if (WindowSystemConnected()) {
      WindowSystem().ShowError(FMainForm, Title, Message);
      return;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: could not show an error box: %s\n", Title.c_str(), e.what());
  } catch (...) {
  }
  std::fprintf(stderr, "%s: %s\n", Title.c_str(), Message.c_str());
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
  std::size_t first = title.empty() ? 0 : 1;
  while (first < title.size() && (static_cast<unsigned char>(title[first]) & 0xC0) == 0x80) ++first;
  const std::string_view head = std::string_view(title).substr(0, first);
  return std::string(head) + LowerCase(std::string_view(title).substr(first), head);
}

int RunProgram(void (*Body)()) {
  int code = 0;
  try {
    Application = new TApplication();
    try {
      Body();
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
    std::fprintf(stderr, "midline: %s\n", e.what());
    code = 1;
  }
  Application = nullptr;
  DisconnectWindowSystem();
  return code;
}
