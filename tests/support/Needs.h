// SPDX-License-Identifier: MIT
// What a test needs of the machine (a server, a compositor, a user) and does not find: the test
// says what and is skipped, as in a distribution's build root; or, where MIDLINE_REQUIRE_ALL=1
// (./build.sh test, which installs everything), fails, so that a missing install step is never a
// green run.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Whether MIDLINE_REQUIRE_ALL=1 is set.
bool RequireAll();

}  // namespace testsupport

// Skips the test (or fails it, see above) for want of Why, a sentence naming what is missing and
// the package that brings it. Used in a test or its fixture's SetUp.
#define MIDLINE_SKIP_FOR_WANT_OF(Why)                                     \
  do {                                                                    \
    if (::testsupport::RequireAll()) {                                    \
      FAIL() << (Why) << " (MIDLINE_REQUIRE_ALL=1: every test must run)"; \
    } else {                                                              \
      std::cout << "[  SKIPPED ] " << (Why) << "\n";                      \
      GTEST_SKIP() << (Why);                                              \
    }                                                                     \
  } while (false)
