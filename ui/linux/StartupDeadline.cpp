// SPDX-License-Identifier: MIT
// Start-up's deadline: a one-shot timer that, when it fires, looks at how long the process has
// waited, ends it if that is the bound, and is set again for what is left otherwise.
#include "ui/linux/StartupDeadline.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace linuxui {
namespace {

constexpr std::int64_t kBound = std::int64_t{kAnswerSeconds} * 1'000'000'000;

// Set only while the deadline is off; read by the handler.
char gLine[512];
std::size_t gLength = 0;
TWaitClock gSince;
volatile sig_atomic_t gArmed = 0;
timer_t gTimer{};
bool gTimerMade = false;

std::int64_t Nanoseconds(const timespec& T) {
  return std::int64_t{T.tv_sec} * 1'000'000'000 + T.tv_nsec;
}

// The first two numbers of the kernel's scheduler statistics for the process's first thread,
// where start-up runs: nanoseconds on a processor and waiting for one. Only calls a signal
// handler may make.
bool ReadSchedulerStatistics(std::int64_t& Busy) noexcept {
  const int fd = open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[96];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  std::int64_t numbers[2] = {0, 0};
  ssize_t at = 0;
  for (std::int64_t& number : numbers) {
    if (at >= n || text[at] < '0' || text[at] > '9') return false;
    while (at < n && text[at] >= '0' && text[at] <= '9') number = number * 10 + (text[at++] - '0');
    while (at < n && text[at] == ' ') ++at;
  }
  Busy = numbers[0] + numbers[1];
  return true;
}

void SetTimer(std::int64_t Nanos) noexcept {
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(Nanos / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(Nanos % 1'000'000'000);
  timer_settime(gTimer, 0, &when, nullptr);
}

void OnTimer(int) {
  if (!gArmed) return;
  const int saved = errno;
  const std::int64_t waited = Waited(gSince, WaitClockNow());
  if (waited >= kBound) {
    ssize_t written = write(STDERR_FILENO, gLine, gLength);
    static_cast<void>(written);
    _exit(1);
  }
  SetTimer(kBound - waited);
  errno = saved;
}

}  // namespace

std::string NotAnswered(std::string_view What) {
  return "has not answered in " + std::to_string(kAnswerSeconds) +
         " seconds (it may be stopped, stuck, or not " + std::string(What) + ")";
}

TWaitClock WaitClockNow() noexcept {
  TWaitClock clock;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  clock.Now = Nanoseconds(t);
  if (!ReadSchedulerStatistics(clock.Busy)) clock.Busy = -1;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  clock.Running = Nanoseconds(t);
  return clock;
}

std::int64_t Waited(const TWaitClock& From, const TWaitClock& To) noexcept {
  // Without the statistics at either end (no descriptor was left to read them), the time on a
  // processor alone.
  const std::int64_t busy =
      From.Busy >= 0 && To.Busy >= 0 ? To.Busy - From.Busy : To.Running - From.Running;
  return To.Now - From.Now - busy;
}

void ArmStartupDeadline(const std::string& Line, TWaitClock Since) {
  EndStartupDeadline();
  gLength = std::min(Line.size(), sizeof gLine - 1);
  std::memcpy(gLine, Line.data(), gLength);
  if (gLength > 0 && gLine[gLength - 1] != '\n') gLine[gLength++] = '\n';
  gSince = Since;
  if (!gTimerMade) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    // Without a timer (the system has none left) start-up goes unbounded, as it would anyway.
    if (timer_create(CLOCK_MONOTONIC, &event, &gTimer) != 0) return;
    gTimerMade = true;
    // Installed once and left: a signal of the timer still on its way when the deadline ends
    // finds the handler, which then does nothing. The reads and writes of start-up
    // (fontconfig's files) go on across it; Xlib's and the program's polls wait again.
    struct sigaction action{};
    action.sa_handler = OnTimer;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
  }
  gArmed = 1;
  SetTimer(std::max<std::int64_t>(kBound - Waited(Since, WaitClockNow()), 1));
}

void EndStartupDeadline() noexcept {
  if (!gArmed) return;
  gArmed = 0;
  SetTimer(0);
}

}  // namespace linuxui
