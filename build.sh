#!/usr/bin/env bash
# One entry point for a fresh Debian machine; each command installs what it needs first.
#   ./build.sh run     build the program and open its window (on a private X server when there
#                      is no display: presses the button, saves a screenshot, closes it)
#   ./build.sh test    build with warnings as errors and pass every test
#   ./build.sh bench   build and run the benchmarks (and the arm64 program's under emulation)
#   ./build.sh exe     cross-build the Windows program, 32-bit in build/exe and 64-bit in
#                      build/exe64 (app/midline.exe), each with a zip and an installer
#   ./build.sh package build the Debian package, build/package/midline_VERSION_ARCH.deb
#   ./build.sh arm64   cross-build the program for arm64 in build/arm64 (app/midline), run its
#                      unit tests under emulation, and package it (midline_VERSION_arm64.deb)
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

# Every tracked C++ file as .clang-format lays it out; the files that are not are named.
check_format() {
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
    { echo "format: not a git checkout, so the format is not checked" >&2; return 0; }
  git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror
}

# A build folder that finds no tests is a broken build, not a pass.
check() { ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" "${@:2}"; }

case "${1:-}" in
  run)
    scripts/setup.sh build run
    configure build/release -DCMAKE_BUILD_TYPE=Release -DMIDLINE_TESTS=OFF
    build build/release
    exec scripts/run.sh build/release/app/midline
    ;;
  test)
    scripts/setup.sh build test win fuzz package bench arm64
    check_format
    for dir in "${exe_dirs[@]}"; do build_exe "$dir" -DMIDLINE_WERROR=ON -DMIDLINE_TESTS=ON; done
    zip=$(zip_exe build/exe)
    zip64=$(zip_exe build/exe64)
    build_arm64 -DMIDLINE_WERROR=ON
    # The Wine tests run each .exe once, here, and the arm64 tests the arm64 build (label arm64);
    # the sanitized suite below skips both.
    configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDLINE_WERROR=ON \
      -DMIDLINE_WINE_BUILD="$PWD/build/exe" -DMIDLINE_WINE64_BUILD="$PWD/build/exe64" \
      -DMIDLINE_WINDOWS_ZIP="$zip" -DMIDLINE_WINDOWS64_ZIP="$zip64" \
      -DMIDLINE_ARM64_BUILD="$PWD/build/arm64"
    build build/test
    # The tests that build the program themselves (in Debian roots, in other folders) after the
    # rest, so that their load stretches none of the others' timed waits.
    check build/test -LE builds
    check build/test -L builds
    # The same suite once more under the address and undefined-behaviour sanitizers.
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DMIDLINE_WERROR=ON \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    build build/asan
    check build/asan
    # The whole project once more with clang++, warnings as errors; its suite without the Wine
    # tests (the .exe is g++'s), the long memcheck and soak runs, or the install tests (the
    # package is the g++ build's); the benchmarks build too.
    configure build/clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDLINE_WERROR=ON -DMIDLINE_BENCH=ON
    build build/clang
    check build/clang -LE 'wine|endurance|install|configure'
    # The layout reader, the icon decoder and the cursor files reader under libFuzzer with both
    # sanitizers, 60 s each, side by side.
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
    # package (dpkg-buildflags and CPack read it too).
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
      SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        { echo "build.sh: no git history to date the package by; set SOURCE_DATE_EPOCH" >&2; exit 1; }
      export SOURCE_DATE_EPOCH
    fi
    # Debian's own compiler and linker flags for packages, with every hardening option.
    flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    configure build/package -DCMAKE_BUILD_TYPE=Release -DMIDLINE_TESTS=OFF \
      -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)"
    build build/package
    rm -f build/package/*.deb
    (cd build/package && cpack -G DEB >cpack.log 2>&1) || { cat build/package/cpack.log >&2; exit 1; }
    ls "$PWD"/build/package/*.deb
    ;;
  arm64)
    scripts/setup.sh build arm64 package
    build_arm64 -DMIDLINE_WERROR=OFF
    check build/arm64
    echo "$PWD/build/arm64/app/midline"
    # The package dated by the last commit, as `package` dates its own; dpkg-shlibdeps reads the
    # arm64 program with the arm64 tools under dpkg-architecture.
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
      SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        { echo "build.sh: no git history to date the package by; set SOURCE_DATE_EPOCH" >&2; exit 1; }
      export SOURCE_DATE_EPOCH
    fi
    rm -f build/arm64/*.deb
    (cd build/arm64 && dpkg-architecture -a arm64 -c cpack -G DEB >cpack.log 2>&1) ||
      { cat build/arm64/cpack.log >&2; exit 1; }
    ls "$PWD"/build/arm64/*.deb
    ;;
  *)
    sed -n '2,11p' "$0" >&2
    exit 2
    ;;
esac
