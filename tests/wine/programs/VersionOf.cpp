// SPDX-License-Identifier: MIT
// VersionOf FILE: prints what Windows reads from FILE's version resource, one "Name=value" a
// line: the fixed file and product versions as four numbers, then the U.S. English strings.
// Test-only.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Each DWORD packs two 16-bit parts, the high word first: High 0x00010002 with Low 0x00030004
// prints 1.2.3.4.
void PrintNumbers(const char* Name, DWORD High, DWORD Low) {
  std::printf("%s=%u.%u.%u.%u\n", Name, unsigned{HIWORD(High)}, unsigned{LOWORD(High)},
              unsigned{HIWORD(Low)}, unsigned{LOWORD(Low)});
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // A wrong call ends with 2, a file whose version cannot be read with 1, so a caller can tell
  // them apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: VersionOf FILE\n");
    return 2;
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
  if (size == 0) {
    std::fprintf(stderr, "VersionOf: no version resource (error %lu)\n", GetLastError());
    return 1;
  }
  // The queries below return pointers into this buffer, not copies, so it must outlive fixed and
  // value.
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(argv[1], 0, size, data.data())) {
    std::fprintf(stderr, "VersionOf: cannot read the version resource (error %lu)\n",
                 GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block holds the fixed part. The length is tested before the signature, so a short
  // block is never read.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
    std::fprintf(stderr, "VersionOf: no fixed version information\n");
    return 1;
  }
  PrintNumbers("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  PrintNumbers("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    wchar_t path[128];
    // 0409 is the language and 04B0 the code page, 1200 (Unicode), both in hex. The longest path,
    // OriginalFilename's, takes 41 characters.
    swprintf(path, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
    wchar_t* value = nullptr;
    // A string the table lacks is skipped, and the exit code stays 0.
    if (VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &length) && value)
      std::printf("String.%ls=%ls\n", name, value);
  }
  return 0;
}
