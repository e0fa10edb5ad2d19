// SPDX-License-Identifier: MIT
// DpiChanged DPI LEFT TOP WIDTH HEIGHT: tells the window "Form1" that its density changed, as
// Windows does when a window moves to a monitor of another density: WM_DPICHANGED with the new
// density and the rectangle suggested for it.
// DpiChanged DPI: asks it first, as Windows 10 1703 on does, which size it wants at that density
// (WM_GETDPISCALEDSIZE) and prints the answer: "TRUE WIDTH HEIGHT", or "FALSE" where it leaves
// the system's own guess. What the messages point to goes into the program's own memory, where
// their pointers must point. Test-only: Wine has no per-monitor densities itself.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

// Writes Value into the program's memory, sends Message with it as lParam, and reads it back.
template <class T>
bool SendWith(HWND Form, UINT Message, WPARAM WParam, T& Value, LRESULT& Result) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Form, &pid);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, pid);
  if (!process) {
    std::fprintf(stderr, "DpiChanged: cannot open the program (error %lu)\n", GetLastError());
    return false;
  }
  void* there = VirtualAllocEx(process, nullptr, sizeof Value, MEM_COMMIT, PAGE_READWRITE);
  bool done = there && WriteProcessMemory(process, there, &Value, sizeof Value, nullptr);
  if (done) {
    Result = SendMessageW(Form, Message, WParam, reinterpret_cast<LPARAM>(there));
    done = ReadProcessMemory(process, there, &Value, sizeof Value, nullptr);
  }
  if (!done)
    std::fprintf(stderr, "DpiChanged: cannot reach its memory (error %lu)\n", GetLastError());
  if (there) VirtualFreeEx(process, there, 0, MEM_RELEASE);
  CloseHandle(process);
  return done;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: DpiChanged DPI [LEFT TOP WIDTH HEIGHT]\n");
    return 2;
  }
  long v[5]{};
  for (int i = 0; i + 1 < argc; ++i) v[i] = std::wcstol(argv[i + 1], nullptr, 10);
  HWND form = FindWindowW(L"TForm1", L"Form1");
  if (!form) {
    std::fprintf(stderr, "DpiChanged: no window Form1\n");
    return 1;
  }
  const WORD dpi = static_cast<WORD>(v[0]);
  LRESULT result = 0;
  if (argc == 2) {
    // What Windows would have picked: the current size, to be overwritten.
    RECT now{};
    GetWindowRect(form, &now);
    SIZE size{now.right - now.left, now.bottom - now.top};
    if (!SendWith(form, 0x02E4 /* WM_GETDPISCALEDSIZE */, dpi, size, result)) return 1;
    if (result)
      std::printf("TRUE %ld %ld\n", size.cx, size.cy);
    else
      std::printf("FALSE\n");
    return 0;
  }
  RECT rect{v[1], v[2], v[1] + v[3], v[2] + v[4]};
  return SendWith(form, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi), rect, result) ? 0 : 1;
}
