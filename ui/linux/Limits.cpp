// SPDX-License-Identifier: MIT
#include "ui/linux/Limits.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace linuxui {

std::string DescriptorLimit(int Error) {
  // ENFILE concerns the whole system, so no ulimit is named; only EMFILE is the process's own
  // limit.
  if (Error == ENFILE) return "the system may open no more files (its table of open files is full)";
  if (Error != EMFILE) return "";
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "the program may open no more files (at most " + std::to_string(limit.rlim_cur) +
         " at once, the limit ulimit -n sets; raise it)";
}

std::string NoFileLeft() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // errno goes straight into the call, before anything else can overwrite it.
  if (fd < 0) return DescriptorLimit(errno);
  close(fd);
  return "";
}

const char* AddressSpaceLimit() noexcept {
  static char text[128];
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  // getrlimit counts bytes but ulimit -v counts KiB, so 1048576 is told as 1024.
  std::snprintf(text, sizeof text,
                "the program may use at most %llu KiB of memory (the limit ulimit -v sets; "
                "raise it)",
                static_cast<unsigned long long>(limit.rlim_cur / 1024));
  return text;
}

bool AddressSpaceLeft(std::size_t Bytes) noexcept {
  // PROT_NONE pages count against RLIMIT_AS yet take up no memory. Zero Bytes makes mmap fail, so
  // the answer is then false.
  void* room = mmap(nullptr, Bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, Bytes);
  return true;
}

}  // namespace linuxui
