#!/usr/bin/env bash
# One entry point for a fresh Debian machine; each command installs what it needs first.
#   ./build.sh run     build the program and open its window (on a private Xvfb if no display)
#   ./build.sh test    build with warnings as errors and pass every test, in the stages format,
#                      exe, arm64, suite, builds, asan, clang and fuzz; ./build.sh test STAGE
#                      runs that one alone (suite tests what exe and arm64 built last)
#   ./build.sh bench   build and run the benchmarks (and the arm64 program's under emulation)
#   ./build.sh exe     cross-build the Windows program, 32-bit in build/exe and 64-bit in
#                      build/exe64 (app/midline.exe), each with a zip and an installer
#   ./build.sh package build the Debian package, build/package/midline_VERSION-1_ARCH.deb
#   ./build.sh arm64   the arm64 program in build/arm64, its unit tests under qemu, and its package
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# Every build below is a preset of CMakePresets.json, configured and built in build/NAME; options
# given here only override the preset's.
preset() {  # preset NAME [cmake options...]
  local name=$1
  shift
  cmake --preset "$name" "$@" >/dev/null
  cmake --build --preset "$name" -j "$jobs"
}

# A build that no preset describes, in DIR.
configure() {  # configure DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
}

build() { cmake --build "$1" -j "$jobs"; }

# The Windows program, cross-built with MinGW-w64: 32-bit into build/exe, 64-bit into
# build/exe64.
exe_dirs=(build/exe build/exe64)
declare -A exe_preset=([build/exe]=exe [build/exe64]=exe64)
build_exe() {  # build_exe DIR [cmake options...]
  local dir=$1
  shift
  preset "${exe_preset[$dir]}" "$@"
}

# The zip a Windows user downloads: the .exe, a readme and the licence. Prints its path.
zip_exe() {  # zip_exe DIR
  rm -f "$1"/package/midline-*.zip
  cpack -G ZIP --config "$1/CPackConfig.cmake" -B "$1/package" >"$1/package.log" ||
    { cat "$1/package.log" >&2; exit 1; }
  ls "$PWD/$1"/package/midline-*.zip
}

# One line as a long step starts: what it is and roughly how long it takes (as measured on 6
# cores of a shared machine, once the packages were in; longer on a slower or busier one).
step() { echo "build.sh: $*"; }

# The test presets run every test of their filter: a build folder that finds no tests is a broken
# build, not a pass; and as this installs all that the tests need, a test that finds something
# missing fails rather than skips (MIDLINE_REQUIRE_ALL=1).
check() { ctest --preset "$1" -j "$jobs"; }

# The stages of ./build.sh test, in the order they run.
stages=(format exe arm64 suite builds asan clang fuzz)

stage_format() {
  scripts/check-format.sh ||
    { echo "build.sh: stopped at the format check, before any build" >&2; exit 1; }
}

stage_exe() {
  step "building the 32-bit and 64-bit Windows programs and their test programs in build/exe" \
    "and build/exe64 (under a minute)"
  for dir in "${exe_dirs[@]}"; do build_exe "$dir"; done
  zip_exe build/exe >/dev/null
  zip_exe build/exe64 >/dev/null
}

# The program for arm64, cross-built into build/arm64 with Debian's cross compiler and the arm64
# libraries (multiarch); the arm64 tests of build/test run it under qemu-user.
stage_arm64() {
  step "cross-building the arm64 program and its unit tests in build/arm64 (about 20 s)"
  preset arm64
}

# The Wine and arm64 tests run each .exe and the arm64 program in build/test; the sanitized suite
# below skips them.
test_built=
build_test() {
  [ -z "$test_built" ] || return 0
  step "building the program and its tests with g++ in build/test (about a minute)"
  preset test
  test_built=1
}

stage_suite() {
  build_test
  # The tests that build the program themselves (in Debian roots, in other folders) after the
  # rest, so that their load stretches none of the others' timed waits.
  step "the suites in build/test: unit, X11, Wayland on four compositors, Wine, accessibility," \
    "install in minimal Debian 12 and 13 roots (about 3 min; the first run makes the roots)"
  check suite
}

stage_builds() {
  build_test
  step "the tests that build the whole program again: a package in fresh Debian 12 and 13" \
    "roots from a clone and from a tarball, lintian on each, a package in two folders, the suites in a Debian 13 root (about 6 min, most of" \
    "it the Debian 13 root's, whose first run installs about 900 packages there)"
  check builds
}

# The same suite once more under the address and undefined-behaviour sanitizers.
stage_asan() {
  step "building the suites with the address and undefined-behaviour sanitizers in build/asan" \
    "(about a minute)"
  preset asan
  step "the suites under the sanitizers in build/asan (about a minute)"
  check asan
}

# The whole project once more with clang++, warnings as errors; its suite without the Wine tests
# (the .exe is g++'s), the long memcheck and soak runs, the install tests (the package is the g++
# build's) or the configure tests; the benchmarks build too.
stage_clang() {
  step "building the program, its tests and the benchmarks with clang++ in build/clang" \
    "(about a minute)"
  preset clang
  step "the suites of the clang++ build (about a minute)"
  check clang
}

# The layout reader, the icon decoder and the cursor files reader under libFuzzer with both
# sanitizers, 60 s each, side by side.
stage_fuzz() {
  step "building the three fuzzers and running them side by side for 60 s in build/fuzz" \
    "(about 90 s)"
  preset fuzz
  fuzz/run.sh build/fuzz 60
}

usage() { sed -n '/^# SPDX/q; 2,$p' "$0" >&2; }

case "${1:-}" in
  run)
    scripts/setup.sh build run
    preset release
    exec scripts/run.sh build/release/app/midline
    ;;
  test)
    run=("${stages[@]}")
    if [ $# -gt 1 ]; then
      [[ " ${stages[*]} " == *" $2 "* ]] ||
        { echo "build.sh: no stage '$2' in ./build.sh test; the stages: ${stages[*]}" >&2; exit 2; }
      run=("$2")
    fi
    scripts/setup.sh build test win fuzz package bench arm64
    for stage in "${run[@]}"; do "stage_$stage"; done
    ;;
  bench)
    scripts/setup.sh build test bench arm64
    preset bench
    preset arm64 -DMIDLINE_WERROR=OFF
    bench/run.sh build/bench build/arm64
    ;;
  exe)
    scripts/setup.sh build win
    # Time stamps of the last commit (or of the tree, as a tarball keeps them), not of the
    # build, so that the same sources give the same .exe, zip and installer.
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
      SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        SOURCE_DATE_EPOCH=$(stat -c %Y CMakeLists.txt)
      export SOURCE_DATE_EPOCH
    fi
    for dir in "${exe_dirs[@]}"; do
      build_exe "$dir" -DMIDLINE_WERROR=OFF -DMIDLINE_TESTS=OFF
      echo "$dir/app/midline.exe"
      zip_exe "$dir"
      ls "$PWD/$dir"/package/midline-*.msi
    done
    ;;
  package)
    scripts/setup.sh build package
    # Time stamps of the last commit, not of the build, so that the same commit gives the same
    # package; from a tree without history, the day of NEWS's latest release, as
    # dpkg-buildpackage takes it from the changelog.
    if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
      export SOURCE_DATE_EPOCH
    fi
    # debian/ builds it (scripts/package.sh), with Debian's own flags and hardening.
    scripts/package.sh . build/package
    ;;
  arm64)
    scripts/setup.sh build arm64 package
    step "cross-building the arm64 program and its unit tests in build/arm64 (about 20 s)"
    preset arm64 -DMIDLINE_WERROR=OFF
    step "the arm64 unit tests under qemu-user (about 10 s)"
    check arm64
    echo "$PWD/build/arm64/app/midline"
    if [ -z "${SOURCE_DATE_EPOCH:-}" ] && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
      export SOURCE_DATE_EPOCH
    fi
    # debian/ builds it as a Debian cross build does (scripts/package.sh with the architecture),
    # with Debian's arm64 flags and hardening.
    step "the arm64 Debian package through dpkg-buildpackage in build/arm64-package (about 30 s)"
    scripts/package.sh . build/arm64-package arm64
    ;;
  *)
    usage
    exit 2
    ;;
esac
