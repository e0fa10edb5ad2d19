#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One entry point for a fresh Debian machine; each command installs what it needs first.
#   ./build.sh run     build the program and open its window (on a private X server when there
#                      is no display: presses the button, saves a screenshot, closes it)
#   ./build.sh test    build with warnings as errors and pass every test
#   ./build.sh bench   build and run the benchmarks (and the arm64 program's under emulation)
#   ./build.sh exe     cross-build the Windows program, 32-bit in build/exe and 64-bit in
#                      build/exe64 (app/midline.exe), each with a zip and an installer
#   ./build.sh package build the Debian package, build/package/midline_VERSION-1_ARCH.deb
#   ./build.sh arm64   cross-build the program for arm64 in build/arm64 (app/midline), run its
#                      unit tests under emulation, and build the Debian package for arm64,
#                      build/arm64-package/midline_VERSION-1_arm64.deb
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

configure() {  # configure DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
}

build() { cmake --build "$1" -j "$jobs"; }

# The Windows program, cross-built with MinGW-w64: 32-bit into build/exe, 64-bit into
# build/exe64.
exe_dirs=(build/exe build/exe64)
declare -A exe_toolchain=([build/exe]=mingw-i686 [build/exe64]=mingw-x86_64)
build_exe() {  # build_exe DIR [cmake options...]
  local dir=$1 toolchain=()  # a toolchain is taken only by a build folder's first configure
  shift
  [ -f "$dir/CMakeCache.txt" ] ||
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="cmake/${exe_toolchain[$dir]}.cmake")
  configure "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
  build "$dir"
}

# The program for arm64, cross-built into build/arm64 with Debian's cross compiler and the arm64
# libraries (multiarch); its unit tests run under qemu-user.
build_arm64() {  # build_arm64 [cmake options...]
  local toolchain=()
  [ -f build/arm64/CMakeCache.txt ] ||
    toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
  configure build/arm64 "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DMIDLINE_TESTS=ON "$@"
  build build/arm64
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

# A build folder that finds no tests is a broken build, not a pass; and as this installs all that
# the tests need, a test that finds something missing fails rather than skips.
check() {
  MIDLINE_REQUIRE_ALL=1 ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" "${@:2}"
}

case "${1:-}" in
  run)
    scripts/setup.sh build run
    configure build/release -DCMAKE_BUILD_TYPE=Release -DMIDLINE_TESTS=OFF
    build build/release
    exec scripts/run.sh build/release/app/midline
    ;;
  test)
    scripts/setup.sh build test win fuzz package bench arm64
    scripts/check-format.sh ||
      { echo "build.sh: stopped at the format check, before any build" >&2; exit 1; }
    step "building the 32-bit and 64-bit Windows programs and their test programs in build/exe" \
      "and build/exe64 (under a minute)"
    for dir in "${exe_dirs[@]}"; do build_exe "$dir" -DMIDLINE_WERROR=ON -DMIDLINE_TESTS=ON; done
    zip=$(zip_exe build/exe)
    zip64=$(zip_exe build/exe64)
    step "cross-building the arm64 program and its unit tests in build/arm64 (about 20 s)"
    build_arm64 -DMIDLINE_WERROR=ON
    # The Wine tests run each .exe once, here, and the arm64 tests the arm64 build (label arm64);
    # the sanitized suite below skips both.
    step "building the program and its tests with g++ in build/test (about a minute)"
    configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDLINE_WERROR=ON \
      -DMIDLINE_WINE_BUILD="$PWD/build/exe" -DMIDLINE_WINE64_BUILD="$PWD/build/exe64" \
      -DMIDLINE_WINDOWS_ZIP="$zip" -DMIDLINE_WINDOWS64_ZIP="$zip64" \
      -DMIDLINE_ARM64_BUILD="$PWD/build/arm64"
    build build/test
    # The tests that build the program themselves (in Debian roots, in other folders) after the
    # rest, so that their load stretches none of the others' timed waits.
    step "the suites in build/test: unit, X11, Wayland on four compositors, Wine, accessibility," \
      "install in minimal Debian 12 and 13 roots (about 3 min; the first run makes the roots)"
    check build/test -LE builds
    step "the tests that build the whole program again: a package in fresh Debian 12 and 13" \
      "roots, a package in two folders, the suites in a Debian 13 root (about 6 min, most of" \
      "it the Debian 13 root's, whose first run installs about 900 packages there)"
    check build/test -L builds
    # The same suite once more under the address and undefined-behaviour sanitizers.
    step "building the suites with the address and undefined-behaviour sanitizers in build/asan" \
      "(about a minute)"
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DMIDLINE_WERROR=ON \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    build build/asan
    step "the suites under the sanitizers in build/asan (about a minute)"
    check build/asan
    # The whole project once more with clang++, warnings as errors; its suite without the Wine
    # tests (the .exe is g++'s), the long memcheck and soak runs, or the install tests (the
    # package is the g++ build's); the benchmarks build too.
    step "building the program, its tests and the benchmarks with clang++ in build/clang" \
      "(about a minute)"
    configure build/clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDLINE_WERROR=ON -DMIDLINE_BENCH=ON
    build build/clang
    step "the suites of the clang++ build (about a minute)"
    check build/clang -LE 'wine|endurance|install|configure'
    # The layout reader, the icon decoder and the cursor files reader under libFuzzer with both
    # sanitizers, 60 s each, side by side.
    step "building the three fuzzers and running them side by side for 60 s in build/fuzz" \
      "(about 90 s)"
    configure build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIDLINE_WERROR=ON -DMIDLINE_FUZZ=ON -DMIDLINE_TESTS=OFF -DMIDLINE_PLATFORM=headless
    cmake --build build/fuzz -j "$jobs" --target midline_fuzz_layout midline_fuzz_icon \
      midline_fuzz_xcursor
    fuzz/run.sh build/fuzz 60
    ;;
  bench)
    scripts/setup.sh build test bench arm64
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DMIDLINE_BENCH=ON -DMIDLINE_TESTS=OFF
    build build/bench
    build_arm64 -DMIDLINE_WERROR=OFF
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
    build_arm64 -DMIDLINE_WERROR=OFF
    step "the arm64 unit tests under qemu-user (about 10 s)"
    check build/arm64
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
    sed -n '3,13p' "$0" >&2
    exit 2
    ;;
esac
