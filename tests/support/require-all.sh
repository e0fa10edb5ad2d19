#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# require-all.sh CTEST BUILD: one X11 test of BUILD run by CTest on a machine without Xvfb (a PATH
# that has none): skipped, with the reason, in a plain run, as a packager's build root runs it;
# failed, with the reason, where MIDLINE_REQUIRE_ALL=1, as ./build.sh test runs it.
set -euo pipefail
ctest=$1 build=$2
test=$("$ctest" --test-dir "$build" -N -R '^X11\.' | sed -n 's/^ *Test *#[0-9]*: //p' | head -1)
[ -n "$test" ] || { echo "require-all.sh: no X11 test in $build" >&2; exit 1; }
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
run() { env "$@" PATH="$empty" "$ctest" --test-dir "$build" --verbose -R "^${test//./\\.}\$"; }
reason="these tests need Xvfb (Debian's xvfb), which is not installed"

out=$(run -u MIDLINE_REQUIRE_ALL 2>&1) ||
  { echo "$out"; echo "require-all.sh: without Xvfb, $test failed where it should be skipped" >&2; exit 1; }
grep -q "Skipped" <<<"$out" && grep -qF "$reason" <<<"$out" ||
  { echo "$out"; echo "require-all.sh: without Xvfb, $test was not skipped with its reason" >&2; exit 1; }

if out=$(run MIDLINE_REQUIRE_ALL=1 2>&1); then
  echo "$out"
  echo "require-all.sh: with MIDLINE_REQUIRE_ALL=1 and no Xvfb, $test passed" >&2
  exit 1
fi
grep -q "Failed" <<<"$out" && grep -qF "$reason" <<<"$out" ||
  { echo "$out"; echo "require-all.sh: with MIDLINE_REQUIRE_ALL=1, $test did not fail with its reason" >&2; exit 1; }
echo "require-all.sh: $test skipped without Xvfb, and failed with MIDLINE_REQUIRE_ALL=1"
