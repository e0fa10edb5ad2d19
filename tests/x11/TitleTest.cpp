// SPDX-License-Identifier: MIT
// The title comes from the name the program was started by: a symbolic link's own name, and the
// same name after the file was replaced. A start-up failure shows it: with no display the
// program's one stderr line begins with the title.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TRun {
  int ExitCode = -1;
  std::string Stderr;
  std::string Failure;  // why the run could not be made
};

// Runs Path with DISPLAY unset, stopped right after its exec for Meanwhile to act on its file.
TRun RunStoppedAtExec(const fs::path& Path, const std::function<void()>& Meanwhile) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string file = Path.string();
  char* argv[] = {file.data(), nullptr};

  int err[2];
  TRun run;
  if (pipe(err) != 0) {
    run.Failure = "pipe failed";
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(err[1]);
  int status = 0;
  // A traced child stops with SIGTRAP once the new program is loaded, before it runs.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) {
    run.Failure = WIFEXITED(status) && WEXITSTATUS(status) == 126
                      ? "this machine refuses to trace a child (ptrace)"
                      : "the program did not stop after its exec";
    if (!WIFEXITED(status)) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    close(err[0]);
    return run;
  }
  Meanwhile();
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  // The program ends at once without a display: read until it closes its end.
  char buffer[4096];
  for (;;) {
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) {
      run.Failure = "the program did not end";
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.Stderr.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  waitpid(pid, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(Title, IsTheNameTheProgramWasStartedByEvenAfterItsFileWasReplaced) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("title-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path program = MIDLINE_PROGRAM;
  struct TCase {
    std::string Name;  // of the file started
    bool Link;         // a symbolic link to a copy of the program, else the copy itself
    bool Replace;      // the copy replaced by another file once the program is loaded
    std::string Title;
  };
  const std::vector<TCase> cases = {
      {"ПРИВЕТ.exe", true, false, "Привет"},
      {"ΟΔΟΣ", true, false, "Οδος"},
      {"\xFFMIDLINE", true, false, "\uFFFDmidline"},
      {"MÜNCHEN", false, true, "München"},
      {"ŁÓDŹ", true, true, "Łódź"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    const fs::path copy = dir / ("copy-" + std::to_string(&c - cases.data()));
    fs::copy_file(program, copy);
    const fs::path started = c.Link ? dir / c.Name : copy;
    if (c.Link) fs::create_symlink(copy, started);
    const fs::path file = c.Link ? copy : dir / c.Name;
    if (!c.Link) fs::rename(copy, file);
    const TRun run = RunStoppedAtExec(c.Link ? started : file, [&] {
      if (!c.Replace) return;
      // As an upgrade does: a new file renamed over the old one.
      const fs::path next = dir / "next";
      fs::copy_file(program, next);
      fs::rename(next, file);
    });
    if (run.Failure.starts_with("this machine refuses")) GTEST_SKIP() << run.Failure;
    ASSERT_EQ(run.Failure, "");
    EXPECT_EQ(run.ExitCode, 1);
    const std::string line = c.Title + ": Cannot open display: DISPLAY is not set";
    EXPECT_TRUE(run.Stderr.starts_with(line)) << run.Stderr;
  }
  fs::remove_all(dir);
}

}  // namespace
