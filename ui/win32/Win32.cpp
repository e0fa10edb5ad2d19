// SPDX-License-Identifier: MIT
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

#include "ui/Control.h"
#include "ui/Exception.h"
#include "ui/Font.h"
#include "ui/Form.h"
#include "ui/Published.h"
#include "ui/WindowEvents.h"
#include "ui/WindowSystem.h"
// After the layer's headers: <windows.h> defines as macros names the layer declares (GetRValue,
// ANSI_CHARSET), which must not rewrite those declarations.
#include "ui/win32/Win32Text.h"
// <windows.h> names a function of its own so; here it is the window system's member.
#undef CreateDialog

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace {

using win32::LastErrorText;
using win32::Narrow;
using win32::Widen;

struct TWindow : TNativeWindow {
  HWND Handle = nullptr;
  TForm* Form = nullptr;       // set for a form's window
  TControl* Button = nullptr;  // set for a button's window
  HDC Dc = nullptr;            // a form's client area while a handler draws on it
  HFONT Font = nullptr;        // a button's font, made from its form's
};

// The windows this backend made are the only ones it is handed back.
TWindow& OurWindow(TNativeWindow& W) {
  return static_cast<TWindow&>(W);
}

struct TState {
  bool StartupShowDone = false;
  std::set<TWindow*> Windows;
  std::vector<std::wstring> Classes;
  std::vector<HBRUSH> Brushes;
  std::vector<TWindowSystem::TCallback> Posted;  // for the loop's next idle turn
};

TState& State() {
  static TState state;
  return state;
}

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

// Only windows this backend made carry a TWindow in their user data.
TWindow* WindowOf(HWND Handle) {
  if (!Handle) return nullptr;
  auto* w = reinterpret_cast<TWindow*>(GetWindowLongPtrW(Handle, GWLP_USERDATA));
  return State().Windows.contains(w) ? w : nullptr;
}

void ReleaseDeviceContexts() {
  for (TWindow* w : State().Windows)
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

// The system's colour scheme as it is now.
TSystemColors SystemColorsNow() {
  TSystemColors colors;
  for (int i = 0; i < SYS_COLOR_COUNT; ++i) colors.Set(i, GetSysColor(i));
  return colors;
}

// A system colour's brush follows the colour scheme; any other colour gets a brush of its own.
HBRUSH BackgroundBrush(TColor Color) {
  if (Color < 0) return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((Color & 0xFF) + 1));
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(Color) & 0xFFFFFF);
  if (!brush) throw EOutOfResources("Error creating a brush: " + LastErrorText());
  State().Brushes.push_back(brush);
  return brush;
}

// The form's control that has the focus becomes its focused control in the core.
void RememberFocus(TWindow& W) {
  if (TWindow* b = WindowOf(GetFocus()); b && b->Button && GetParent(b->Handle) == W.Handle)
    events::FocusMoved(*b->Button);
}

// Gives the focus to the form's active control; false when it has none with a window.
bool FocusActiveControl(TWindow& W) {
  events::Activated(*W.Form);
  TNativeWindow* focus = events::KeyboardWindow(*W.Form);
  if (!focus || !IsWindowVisible(W.Handle)) return false;
  SetFocus(OurWindow(*focus).Handle);
  return true;
}

// The density of the monitor the window is on, where the system tells it per window (Windows 10
// 1607 on); 0 where it does not. Looked up once, so that the program starts on older systems.
UINT DpiForWindow(HWND Handle) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto get = [] {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC found = user32 ? GetProcAddress(user32, "GetDpiForWindow") : nullptr;
    return reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void*>(found));
  }();
  return get ? get(Handle) : 0;
}

std::optional<LRESULT> HandleFormMessage(TWindow& W, UINT Message, WPARAM WParam, LPARAM LParam) {
  TForm& form = *W.Form;
  switch (Message) {
    case WM_GETDPISCALEDSIZE: {
      // Asked first (Windows 10 1703 on), the form tells the size the core's rule gives it at
      // that density, which the rectangle of the WM_DPICHANGED that follows then has: else the
      // system's own guess, the current size scaled linearly, would drift by rounding with each
      // move and differ from the size of a form started at that density. Form Width and Height
      // are the outer frame (as CreateWindowEx and SetWindowPos take them), and so is this SIZE,
      // so the core's size goes as it is: the frame at the new density is thicker or thinner,
      // but only at the client area's cost, just as for a form started there.
      auto* size = reinterpret_cast<SIZE*>(LParam);
      const int dpi = static_cast<int>(std::min<WPARAM>(WParam, INT_MAX));
      const std::optional<TSize> scaled =
          size ? events::FormSizeAtDensity(form, dpi) : std::nullopt;
      if (!scaled) return FALSE;
      *size = SIZE{scaled->Width, scaled->Height};
      return TRUE;
    }
    case WM_DPICHANGED: {
      // The form moved to a monitor of another density, or the monitor's changed: laid out
      // anew by the core's rule, in the rectangle the system suggests, which keeps it on that
      // monitor without bouncing between two.
      const auto* r = reinterpret_cast<const RECT*>(LParam);
      std::optional<TRect> bounds;
      if (r) bounds = TRect{r->left, r->top, r->right - r->left, r->bottom - r->top};
      events::DensityChanged(form, HIWORD(WParam), bounds);
      return 0;
    }
    case WM_SYSCOLORCHANGE: {
      // The user's colour scheme changed (a high-contrast one switched on): the core's colours
      // follow and the form is erased in them; the common controls are told too, as they are
      // not otherwise.
      events::SystemColorsChanged(SystemColorsNow());
      for (TControl* c : form.Controls())
        if (c->Handle()) SendMessageW(OurWindow(*c->Handle()).Handle, Message, WParam, LParam);
      return 0;
    }
    case WM_CLOSE:
      events::CloseRequested(form);
      return 0;
    case WM_COMMAND:
      if (HIWORD(WParam) == BN_CLICKED) {
        if (TWindow* b = WindowOf(reinterpret_cast<HWND>(LParam)); b && b->Button) {
          events::Clicked(*b->Button);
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
      if (TWindow* b = WindowOf(focus); b && b->Button && GetParent(focus) == W.Handle)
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
      auto* w = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
      w->Handle = Handle;
      SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
    } else if (TWindow* w = WindowOf(Handle); w && w->Form) {
      if (auto result = HandleFormMessage(*w, Message, WParam, LParam)) return *result;
    }
    return DefWindowProcW(Handle, Message, WParam, LParam);
  } catch (const std::exception& e) {
    events::Failure(e.what());
  } catch (...) {
    events::Failure("Unknown failure");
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
  if (State().StartupShowDone || !events::IsMainForm(Form)) return SW_SHOWNORMAL;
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

class TWin32 : public TWindowSystem {
 public:
  const char* Name() const override { return "win32"; }

  void Connect() override {
    HDC screen = GetDC(nullptr);
    if (!screen) throw EOutOfResources("Cannot reach the screen: " + LastErrorText());
    ReleaseDC(nullptr, screen);
    State().StartupShowDone = false;
  }

  void Disconnect() noexcept override {
    auto& s = State();
    for (const std::wstring& name : s.Classes) UnregisterClassW(name.c_str(), Instance());
    for (HBRUSH brush : s.Brushes) DeleteObject(brush);
    s.Classes.clear();
    s.Brushes.clear();
  }

  TNativeWindow* CreateForm(TForm& Form) override {
    auto w = std::make_unique<TWindow>();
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

  // Boxes are the system's own (ShowError): the core never asks for one here.
  TNativeWindow* CreateDialog(TForm& Box, TForm*) override { return CreateForm(Box); }

  TNativeWindow* CreateControl(TNativeWindow& ParentWindow, TControl& Control,
                               TControlKind) override {
    TWindow& parent = OurWindow(ParentWindow);
    auto w = std::make_unique<TWindow>();
    w->Button = &Control;
    w->Font = MakeFont(*parent.Form->Font());
    const auto& controls = parent.Form->Controls();
    const int id =
        kFirstControlId +
        static_cast<int>(std::find(controls.begin(), controls.end(), &Control) - controls.begin());
    HWND handle =
        CreateWindowExW(0, L"BUTTON", Widen(Control.Caption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, Control.Left,
                        Control.Top, Control.Width, Control.Height, parent.Handle,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (!handle) {
      DeleteObject(w->Font);
      throw EOutOfResources("Error creating button " + Control.Name + ": " + LastErrorText());
    }
    w->Handle = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w.get()));
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(w->Font), FALSE);
    State().Windows.insert(w.get());
    return w.release();
  }

  void DestroyWindow(TNativeWindow* Native) noexcept override {
    if (!Native) return;
    TWindow* w = &OurWindow(*Native);
    if (w->Dc) ReleaseDC(w->Handle, w->Dc);
    // Messages sent while it goes away find no control behind the window.
    State().Windows.erase(w);
    SetWindowLongPtrW(w->Handle, GWLP_USERDATA, 0);
    ::DestroyWindow(w->Handle);
    if (w->Font) DeleteObject(w->Font);
    delete w;
  }

  void ShowForm(TNativeWindow& W) override {
    // The form was laid out for the screen's density; the monitor it is on may have another.
    TWindow& w = OurWindow(W);
    if (const UINT dpi = DpiForWindow(w.Handle);
        dpi && static_cast<int>(dpi) != w.Form->PixelsPerInch)
      events::DensityChanged(*w.Form, static_cast<int>(dpi));
    ShowWindow(w.Handle, StartupShowMode(*w.Form));
  }

  void Rescaled(TNativeWindow& W) override {
    TWindow& w = OurWindow(W);
    TForm& form = *w.Form;
    SetWindowPos(w.Handle, nullptr, form.Left, form.Top, form.Width, form.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (TControl* c : form.Controls()) {
      if (!c->Handle()) continue;
      TWindow& b = OurWindow(*c->Handle());
      HFONT font = MakeFont(*form.Font());
      SendMessageW(b.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      if (b.Font) DeleteObject(b.Font);
      b.Font = font;
      MoveWindow(b.Handle, c->Left, c->Top, c->Width, c->Height, TRUE);
    }
    // Erased as a resize erases, the controls with it.
    RedrawWindow(w.Handle, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
  }
  void HideForm(TNativeWindow& W) override { ShowWindow(OurWindow(W).Handle, SW_HIDE); }
  void Invalidate(TNativeWindow& W) override { InvalidateRect(OurWindow(W).Handle, nullptr, TRUE); }

  // The device context is taken at the first write and given back before the loop waits again,
  // so one press's writes share it.
  void SetPixel(TNativeWindow& Form, int X, int Y, TRGB Color) override {
    TWindow& w = OurWindow(Form);
    if (!w.Dc) {
      w.Dc = GetDC(w.Handle);
      if (!w.Dc) throw EOutOfResources("Error creating window device context");
    }
    ::SetPixel(w.Dc, X, Y, Color);
  }

  void RunUntil(const std::function<bool()>& Done) override {
    MSG message;
    while (!Done()) {
      ReleaseDeviceContexts();
      // Idle once no message waits: what was posted runs, and what it posts waits for the next.
      if (!State().Posted.empty() && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        RunPosted();
        continue;
      }
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) return;
      if (got == -1) throw EOutOfResources("Error reading window messages: " + LastErrorText());
      // Tab, Space and Enter work as in a dialog box.
      HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      if (TWindow* w = WindowOf(root); w && w->Form && IsDialogMessageW(root, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void Quit() override { PostQuitMessage(0); }
  void Post(TCallback Callback) override { State().Posted.push_back(std::move(Callback)); }

  void ShowError(TForm* Owner, const std::string& Caption, const std::string& Message) override {
    HWND owner = Owner && Owner->Handle() && IsWindowVisible(OurWindow(*Owner->Handle()).Handle)
                     ? OurWindow(*Owner->Handle()).Handle
                     : nullptr;
    if (!MessageBoxW(owner, Widen(Message).c_str(), Widen(Caption).c_str(), MB_OK | MB_ICONERROR))
      throw EOutOfResources("Error showing a message box: " + LastErrorText());
  }

  int ScreenPixelsPerInch() override {
    HDC screen = GetDC(nullptr);
    if (!screen) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
  }

  // A line is as high as GDI sets "Hg" in the font.
  TFontMetrics FontMetrics(const TFont& Font) override {
    HFONT font = MakeFont(Font);
    HDC screen = GetDC(nullptr);
    TEXTMETRICW metrics{};
    SIZE size{};
    if (screen) {
      HGDIOBJ old = SelectObject(screen, font);
      GetTextExtentPoint32W(screen, L"Hg", 2, &size);
      GetTextMetricsW(screen, &metrics);
      SelectObject(screen, old);
      ReleaseDC(nullptr, screen);
    }
    DeleteObject(font);
    const int descent = std::min<int>(metrics.tmDescent, size.cy);
    return {size.cy - descent, descent};
  }

  int TextWidth(const TFont& Font, std::string_view Text) override {
    HFONT font = MakeFont(Font);
    HDC screen = GetDC(nullptr);
    SIZE size{};
    if (screen) {
      const std::wstring wide = Widen(Text);
      HGDIOBJ old = SelectObject(screen, font);
      GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
      SelectObject(screen, old);
      ReleaseDC(nullptr, screen);
    }
    DeleteObject(font);
    return size.cx;
  }

  std::optional<TSystemColors> NativeSystemColors() override { return SystemColorsNow(); }

  std::optional<TRect> ClientBounds(TNativeWindow& Form) override {
    HWND handle = OurWindow(Form).Handle;
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(handle, &client) || !ClientToScreen(handle, &origin)) return std::nullopt;
    return TRect{origin.x, origin.y, client.right - client.left, client.bottom - client.top};
  }

  std::optional<TSize> ScreenSize() override {
    return TSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }

  // The primary monitor's, less the task bar: where a new window goes.
  std::optional<TRect> WorkArea() override {
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return TWindowSystem::WorkArea();
    return TRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }

 private:
  static void RunPosted() {
    for (TCallback& callback : std::exchange(State().Posted, {})) {
      try {
        callback();
      } catch (const std::exception& e) {
        events::Failure(e.what());
      }
    }
  }
};

}  // namespace

std::unique_ptr<TWindowSystem> CreateWindowSystem() {
  auto system = std::make_unique<TWin32>();
  system->Connect();
  return system;
}
