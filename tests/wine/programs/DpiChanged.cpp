// DpiChanged DPI LEFT TOP WIDTH HEIGHT: tells the window "Form1" that its density changed, as
// Windows does when a window moves to a monitor of another density: WM_DPICHANGED with the new
// density and the rectangle suggested for it. The rectangle goes into the program's own memory,
// where the message's pointer must point. Test-only: Wine has no per-monitor densities itself.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: DpiChanged DPI LEFT TOP WIDTH HEIGHT\n");
    return 2;
  }
  long v[5];
  for (int i = 0; i < 5; ++i) v[i] = std::wcstol(argv[i + 1], nullptr, 10);
  HWND form = FindWindowW(L"TForm1", L"Form1");
  if (!form) {
    std::fprintf(stderr, "DpiChanged: no window Form1\n");
    return 1;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(form, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) {
    std::fprintf(stderr, "DpiChanged: cannot open the program (error %lu)\n", GetLastError());
    return 1;
  }
  const RECT rect{v[1], v[2], v[1] + v[3], v[2] + v[4]};
  void* there = VirtualAllocEx(process, nullptr, sizeof rect, MEM_COMMIT, PAGE_READWRITE);
  if (!there || !WriteProcessMemory(process, there, &rect, sizeof rect, nullptr)) {
    std::fprintf(stderr, "DpiChanged: cannot write the rectangle (error %lu)\n", GetLastError());
    return 1;
  }
  const WORD dpi = static_cast<WORD>(v[0]);
  SendMessageW(form, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(there));
  VirtualFreeEx(process, there, 0, MEM_RELEASE);
  CloseHandle(process);
  return 0;
}
