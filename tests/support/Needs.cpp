// SPDX-License-Identifier: MIT
// What a test program needs of the machine as a whole, checked once before its tests: each entry
// of MIDLINE_TEST_NEEDS (set per program in tests/CMakeLists.txt, separated by commas),
// "PROGRAM=PACKAGE" for a program on PATH (or a path) and the Debian package that brings it,
// "@testuser" for the user the compositors run as when the tests run as root, "@root", or
// "@folder:VARIABLE" for a folder an environment variable names.
#include "tests/support/Needs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>

namespace testsupport {

bool RequireAll() {
  const char* value = std::getenv("MIDLINE_REQUIRE_ALL");
  return value && std::string_view(value) == "1";
}

namespace {

bool OnPath(const std::string& Program) {
  if (Program.find('/') != std::string::npos) return access(Program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((std::filesystem::path(dir) / Program).c_str(), X_OK) == 0)
      return true;
  return false;
}

// What of Needs this machine lacks, in one sentence; "" when nothing.
std::string Missing(std::string_view Needs) {
  std::string missing;
  std::istringstream entries{std::string(Needs)};
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::string why;
    if (entry == "@testuser") {
      if (geteuid() == 0 && !getpwnam("midline-test"))
        why =
            "the user midline-test, which runs the compositors (scripts/setup.sh test creates it)";
    } else if (entry == "@root") {
      if (geteuid() != 0) why = "root";
    } else if (entry.starts_with("@folder:")) {
      // A folder named by an environment variable, such as a Debian root another test makes.
      const std::string variable = entry.substr(8);
      const char* folder = std::getenv(variable.c_str());
      if (!folder || !std::filesystem::is_directory(folder))
        why = "the folder " + variable + " names (" + (folder ? folder : "unset") +
              "), which the test that makes it did not make";
    } else if (const std::size_t eq = entry.find('='); eq != std::string::npos) {
      const std::string program = entry.substr(0, eq);
      if (!OnPath(program))
        why = program + " (Debian's " + entry.substr(eq + 1) + "), which is not installed";
    }
    if (!why.empty()) missing += (missing.empty() ? "" : "; ") + why;
  }
  return missing.empty() ? "" : "these tests need " + missing;
}

class TNeeds : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string why = Missing(MIDLINE_TEST_NEEDS);
    if (why.empty()) return;
    // A failure here would leave gtest to mark each test skipped, which CTest would take for a
    // skip: the program ends as failed instead.
    if (RequireAll()) {
      std::cout << "[  FAILED  ] " << why << " (MIDLINE_REQUIRE_ALL=1: every test must run)"
                << std::endl;
      std::exit(1);
    }
    MIDLINE_SKIP_FOR_WANT_OF(why);
  }
};

[[maybe_unused]] ::testing::Environment* const gNeeds =
    ::testing::AddGlobalTestEnvironment(new TNeeds);

}  // namespace

}  // namespace testsupport
