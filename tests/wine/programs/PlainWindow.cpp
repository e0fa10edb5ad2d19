// SPDX-License-Identifier: MIT
// PlainWindow: a top-level window with one button and nothing of the program's own layer, as
// the system's defaults make it: to tell what Wine does to any window from what the program
// does. Its caption is "Plain"; Space or Enter on its focused button, or a click, ends it with 3,
// closing it with 0.
#include <windows.h>

namespace {

LRESULT CALLBACK Proc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_COMMAND:
      if (HIWORD(WParam) == BN_CLICKED) PostQuitMessage(3);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = Instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"Plain";
  if (!RegisterClassW(&wc)) return 1;
  HWND window = CreateWindowExW(0, L"Plain", L"Plain", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                                nullptr, nullptr, Instance, nullptr);
  if (!window) return 1;
  HWND button = CreateWindowExW(0, L"BUTTON", L"Button1", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20,
                                20, 75, 25, window, nullptr, Instance, nullptr);
  ShowWindow(window, Show);
  SetFocus(button);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
