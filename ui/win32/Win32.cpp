// The Win32 backend: a registered window class per form class, native BUTTON controls, pixel
// writes through GDI's SetPixel, dialog-style keys in the loop, and the module's own resources.
#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/Application.h"
#include "ui/Backend.h"
#include "ui/Button.h"
#include "ui/Exception.h"
#include "ui/Form.h"
#include "ui/Published.h"

// After the layer's headers: it defines as macros names the layer declares (GetRValue,
// ANSI_CHARSET), which must not rewrite those declarations.
#include <windows.h>

struct backend::Window {
  HWND Handle = nullptr;
  TForm* Form = nullptr;      // set for a form's window
  TButton* Button = nullptr;  // set for a button's window
  HDC Dc = nullptr;           // a form's client area while a handler draws on it
  HFONT Font = nullptr;       // a button's font, made from its form's
};

namespace {

using backend::Window;

struct TState {
  bool Connected = false;
  bool StartupShowDone = false;
  std::set<Window*> Windows;
  std::vector<std::wstring> Classes;
  std::vector<HBRUSH> Brushes;
};

TState& State() {
  static TState state;
  return state;
}

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

// Texts are UTF-8 in the layer and UTF-16 in the W functions; bad bytes become U+FFFD.
std::wstring Widen(std::string_view Text) {
  const int size = static_cast<int>(std::min<std::size_t>(Text.size(), INT_MAX / 2));
  if (size == 0) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view Text) {
  const int size = static_cast<int>(std::min<std::size_t>(Text.size(), INT_MAX / 4));
  if (size == 0) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// The system's wording for the last error, for messages that say why something was refused.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length ? Narrow({text, length}) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

// Only windows this backend made carry a Window in their user data.
Window* WindowOf(HWND Handle) {
  if (!Handle) return nullptr;
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(Handle, GWLP_USERDATA));
  return State().Windows.contains(w) ? w : nullptr;
}

void ShowFailure(const char* Message) noexcept {
  if (Application) Application->ShowException(Message);
}

void ReleaseDeviceContexts() {
  for (Window* w : State().Windows)
    if (w->Dc) ReleaseDC(w->Handle, std::exchange(w->Dc, nullptr));
}

HFONT MakeFont(const TFont& Font) {
  LOGFONTW info{};
  info.lfHeight = Font.Height;
  info.lfWeight = (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  info.lfItalic = (Font.Style & fsItalic) ? TRUE : FALSE;
  info.lfUnderline = (Font.Style & fsUnderline) ? TRUE : FALSE;
  info.lfStrikeOut = (Font.Style & fsStrikeOut) ? TRUE : FALSE;
  info.lfCharSet = Font.Charset;
  info.lfOutPrecision = OUT_DEFAULT_PRECIS;
  info.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  info.lfQuality = DEFAULT_QUALITY;
  info.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = Widen(Font.Name);
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), info.lfFaceName);
  HFONT font = CreateFontIndirectW(&info);
  if (!font) throw EOutOfResources("Error creating font '" + Font.Name + "': " + LastErrorText());
  return font;
}

// A system colour's brush follows the colour scheme; any other colour gets a brush of its own.
HBRUSH BackgroundBrush(TColor Color) {
  if (Color < 0) return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((Color & 0xFF) + 1));
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(Color) & 0xFFFFFF);
  if (!brush) throw EOutOfResources("Error creating a brush: " + LastErrorText());
  State().Brushes.push_back(brush);
  return brush;
}

// The form's control that has the focus becomes its active control.
void RememberFocus(Window& W) {
  if (Window* b = WindowOf(GetFocus()); b && b->Button && GetParent(b->Handle) == W.Handle)
    W.Form->ActiveControl = b->Button;
}

// Gives the focus to the form's active control; false when it has none with a window.
bool FocusActiveControl(Window& W) {
  TControl* control = W.Form->ActiveControl;
  if (!control || !control->Handle() || !IsWindowVisible(W.Handle)) return false;
  SetFocus(control->Handle()->Handle);
  return true;
}

std::optional<LRESULT> HandleFormMessage(Window& W, UINT Message, WPARAM WParam, LPARAM LParam) {
  TForm& form = *W.Form;
  switch (Message) {
    case WM_CLOSE:
      Application->Dispatch([&] { form.Close(); });
      return 0;
    case WM_COMMAND:
      if (HIWORD(WParam) == BN_CLICKED) {
        if (Window* b = WindowOf(reinterpret_cast<HWND>(LParam)); b && b->Button) {
          TButton& button = *b->Button;
          Application->Dispatch([&] { button.Click(); });
          return 0;
        }
      }
      break;
    case WM_ACTIVATE:
      // Leaving, the form remembers which of its controls had the focus; coming back (and not
      // as an icon), it gives the focus back to that control. Activation alone focuses no
      // window: a form started as an icon and then restored had the keyboard on nothing.
      if (LOWORD(WParam) == WA_INACTIVE) {
        RememberFocus(W);
      } else if (!HIWORD(WParam) && FocusActiveControl(W)) {
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // Minimising takes the focus away before the form is told it is inactive.
      if ((WParam & 0xFFF0) == SC_MINIMIZE) RememberFocus(W);
      break;
    case WM_SETFOCUS:
      // The focus belongs to the form's active control.
      if (FocusActiveControl(W)) return 0;
      break;
    case DM_GETDEFID: {
      // Enter in IsDialogMessage presses the default button: here the focused one.
      HWND focus = GetFocus();
      if (Window* b = WindowOf(focus); b && b->Button && GetParent(focus) == W.Handle)
        return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
      return 0;
    }
  }
  return std::nullopt;
}

// No C++ exception may unwind into the system's frames: each is shown here, and the message
// counts as handled.
LRESULT CALLBACK FormProc(HWND Handle, UINT Message, WPARAM WParam, LPARAM LParam) noexcept {
  try {
    if (Message == WM_NCCREATE) {
      auto* w = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
      w->Handle = Handle;
      SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    } else if (Window* w = WindowOf(Handle); w && w->Form) {
      if (auto result = HandleFormMessage(*w, Message, WParam, LParam)) return *result;
    }
    return DefWindowProcW(Handle, Message, WParam, LParam);
  } catch (const std::exception& e) {
    ShowFailure(e.what());
  } catch (...) {
    ShowFailure("Unknown failure");
  }
  return 0;
}

HICON LoadMainIcon(int Size) {
  return static_cast<HICON>(
      LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, Size, Size, LR_DEFAULTCOLOR | LR_SHARED));
}

// One window class per form class, named after it, so that a form is found by its class name.
const wchar_t* FormClassName(const TForm& Form) {
  const TFormClass* info = Form.ClassInfo();
  const std::wstring name = Widen(info ? info->ClassName : "TForm");
  auto& classes = State().Classes;
  if (auto it = std::find(classes.begin(), classes.end(), name); it != classes.end())
    return it->c_str();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = Instance();
  wc.hIcon = LoadMainIcon(GetSystemMetrics(SM_CXICON));
  wc.hIconSm = LoadMainIcon(GetSystemMetrics(SM_CXSMICON));
  if (!wc.hIcon) throw EResNotFound("Resource MAINICON not found");
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = BackgroundBrush(Form.Color);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassExW(&wc))
    throw EOutOfResources("Error registering window class " + Narrow(name) + ": " +
                          LastErrorText());
  classes.push_back(name);
  return classes.back().c_str();
}

// The first main form shown takes the show mode the process was started with.
int StartupShowMode(const TForm& Form) {
  if (State().StartupShowDone || !Application || Application->MainForm() != &Form)
    return SW_SHOWNORMAL;
  State().StartupShowDone = true;
  STARTUPINFOW info{};
  info.cb = sizeof info;
  GetStartupInfoW(&info);
  if (!(info.dwFlags & STARTF_USESHOWWINDOW)) return SW_SHOWNORMAL;
  switch (info.wShowWindow) {
    case SW_SHOWMAXIMIZED:
      return SW_SHOWMAXIMIZED;
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      return SW_SHOWMINNOACTIVE;
    default:
      return SW_SHOWNORMAL;
  }
}

// Control IDs start clear of IDOK and IDCANCEL, which Enter and Escape send in dialog handling.
constexpr int kFirstControlId = 100;

}  // namespace

namespace backend {

void Initialize() {
  HDC screen = GetDC(nullptr);
  if (!screen) throw EOutOfResources("Cannot reach the screen: " + LastErrorText());
  ReleaseDC(nullptr, screen);
  State().Connected = true;
  State().StartupShowDone = false;
}

bool Connected() {
  return State().Connected;
}

void Finalize() {
  auto& s = State();
  for (const std::wstring& name : s.Classes) UnregisterClassW(name.c_str(), Instance());
  for (HBRUSH brush : s.Brushes) DeleteObject(brush);
  s.Classes.clear();
  s.Brushes.clear();
  s.Connected = false;
}

Window* CreateForm(TForm& Form) {
  auto w = std::make_unique<Window>();
  w->Form = &Form;
  const wchar_t* className = FormClassName(Form);
  State().Windows.insert(w.get());
  // Left, Top, Width and Height are the outer frame, as CreateWindowEx takes them.
  HWND handle = CreateWindowExW(0, className, Widen(Form.Caption).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, Form.Left, Form.Top,
                                Form.Width, Form.Height, nullptr, nullptr, Instance(), w.get());
  if (!handle) {
    State().Windows.erase(w.get());
    throw EOutOfResources("Error creating window: " + LastErrorText());
  }
  return w.release();
}

Window* CreateButton(Window* Parent, TButton& Button) {
  auto w = std::make_unique<Window>();
  w->Button = &Button;
  w->Font = MakeFont(*Parent->Form->Font());
  const auto& controls = Parent->Form->Controls();
  const int id =
      kFirstControlId +
      static_cast<int>(std::find(controls.begin(), controls.end(), &Button) - controls.begin());
  HWND handle =
      CreateWindowExW(0, L"BUTTON", Widen(Button.Caption).c_str(),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, Button.Left, Button.Top,
                      Button.Width, Button.Height, Parent->Handle,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (!handle) {
    DeleteObject(w->Font);
    throw EOutOfResources("Error creating button " + Button.Name + ": " + LastErrorText());
  }
  w->Handle = handle;
  SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
  SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(w->Font), FALSE);
  State().Windows.insert(w.get());
  return w.release();
}

void DestroyWindow(Window* W) {
  if (!W) return;
  if (W->Dc) ReleaseDC(W->Handle, W->Dc);
  // Messages sent while it goes away find no control behind the window.
  State().Windows.erase(W);
  SetWindowLongPtrW(W->Handle, GWLP_USERDATA, 0);
  ::DestroyWindow(W->Handle);
  if (W->Font) DeleteObject(W->Font);
  delete W;
}

void ShowForm(Window* W) {
  ShowWindow(W->Handle, StartupShowMode(*W->Form));
}

void HideForm(Window* W) {
  ShowWindow(W->Handle, SW_HIDE);
}

void Invalidate(Window* W) {
  InvalidateRect(W->Handle, nullptr, TRUE);
}

// The device context is taken at the first write and given back before the loop waits again,
// so one press's writes share it.
void SetPixel(Window* W, int X, int Y, TRGB Color) {
  if (!W->Dc) {
    W->Dc = GetDC(W->Handle);
    if (!W->Dc) throw EOutOfResources("Error creating window device context");
  }
  ::SetPixel(W->Dc, X, Y, Color);
}

void RunLoop() {
  MSG message;
  for (;;) {
    ReleaseDeviceContexts();
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return;
    if (got == -1) throw EOutOfResources("Error reading window messages: " + LastErrorText());
    // Tab, Space and Enter work as in a dialog box.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (Window* w = WindowOf(root); w && w->Form && IsDialogMessageW(root, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Quit() {
  PostQuitMessage(0);
}

void ShowError(Window* Owner, const std::string& Caption, const std::string& Message) {
  HWND owner = Owner && IsWindowVisible(Owner->Handle) ? Owner->Handle : nullptr;
  if (!MessageBoxW(owner, Widen(Message).c_str(), Widen(Caption).c_str(), MB_OK | MB_ICONERROR))
    throw EOutOfResources("Error showing a message box: " + LastErrorText());
}

// An RCDATA resource of the program module.
std::string_view Resource(std::string_view Name) {
  const std::wstring name = Widen(Name);
  HMODULE module = Instance();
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
    if (length < path.size()) return Narrow({path.data(), length});
    path.resize(path.size() * 2);
  }
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 96;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

int TextHeight(const TFont& Font) {
  HFONT font = MakeFont(Font);
  HDC screen = GetDC(nullptr);
  SIZE size{};
  if (screen) {
    HGDIOBJ old = SelectObject(screen, font);
    GetTextExtentPoint32W(screen, L"Hg", 2, &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
  }
  DeleteObject(font);
  return size.cy;
}

TRGB SystemColor(int Index) {
  return GetSysColor(Index);
}

}  // namespace backend
