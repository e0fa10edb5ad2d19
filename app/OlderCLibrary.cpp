// SPDX-License-Identifier: MIT
// The C++ runtime linked in (static libstdc++) was compiled against the build machine's C library
// headers: from glibc 2.38 on, those make its few number parsers (the exception pool's and the
// debug mode's reading of their environment variables) call __isoc23_strtoul and
// __isoc23_strtol, which older C libraries lack, and the program would no longer start on them.
// Those calls are taken here, inside the program, to the parsers every glibc has. The two differ
// only in reading "0b" numbers with base 0 or 2, which those callers never ask for; the
// program's own code parses with std::from_chars. Hidden, so that no library loaded with the
// program is given these in place of its C library's.

extern "C" {
unsigned long MidlineStrtoul(const char* Text, char** End, int Base) __asm__("strtoul");
long MidlineStrtol(const char* Text, char** End, int Base) __asm__("strtol");

[[gnu::visibility("hidden")]] unsigned long __isoc23_strtoul(const char* Text, char** End,
                                                             int Base) {
  return MidlineStrtoul(Text, End, Base);
}

[[gnu::visibility("hidden")]] long __isoc23_strtol(const char* Text, char** End, int Base) {
  return MidlineStrtol(Text, End, Base);
}
}
