#!/usr/bin/env bash
# One entry point for a fresh Debian machine; each command installs what it needs first.
#   ./build.sh run     build the program and open its window (on a private X server when there
#                      is no display: presses the button, saves a screenshot, closes it)
#   ./build.sh test    build with warnings as errors and pass every test
#   ./build.sh bench   build and run the benchmarks
#   ./build.sh exe     cross-build the 32-bit Windows program: build/exe/app/midline.exe
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

configure() {  # configure DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G "Unix Makefiles" "$@" >/dev/null
}

build() { cmake --build "$1" -j "$jobs"; }

# The 32-bit Windows program, cross-built with MinGW-w64 into build/exe.
build_exe() {  # build_exe [cmake options...]
  local toolchain=()  # a toolchain is taken only by a build folder's first configure
  [ -f build/exe/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake)
  configure build/exe "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
  build build/exe
}
exe_path=build/exe/app/midline.exe

check() { ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"; }

case "${1:-}" in
  run)
    scripts/setup.sh build run
    configure build/release -DCMAKE_BUILD_TYPE=Release -DMIDLINE_TESTS=OFF
    build build/release
    exec scripts/run.sh build/release/app/midline
    ;;
  test)
    scripts/setup.sh build test win fuzz
    build_exe -DMIDLINE_WERROR=ON -DMIDLINE_TESTS=ON
    # The Wine tests run the .exe once, here; the sanitized suite below skips them.
    configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDLINE_WERROR=ON \
      -DMIDLINE_WINE_EXE="$PWD/$exe_path" \
      -DMIDLINE_WINE_FAILING_FORM="$PWD/build/exe/tests/wine/programs/FailingForm.exe"
    build build/test
    check build/test
    # The same suite once more under the address and undefined-behaviour sanitizers.
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DMIDLINE_WERROR=ON \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    build build/asan
    check build/asan
    # The layout reader and the icon decoder under libFuzzer with both sanitizers, 60 s each.
    configure build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIDLINE_WERROR=ON -DMIDLINE_FUZZ=ON -DMIDLINE_TESTS=OFF -DMIDLINE_PLATFORM=headless
    cmake --build build/fuzz -j "$jobs" --target midline_fuzz_layout midline_fuzz_icon
    fuzz/run.sh build/fuzz 60
    ;;
  bench)
    scripts/setup.sh build test bench
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DMIDLINE_BENCH=ON -DMIDLINE_TESTS=OFF
    build build/bench
    bench/run.sh build/bench
    ;;
  exe)
    scripts/setup.sh build win
    build_exe -DMIDLINE_WERROR=OFF -DMIDLINE_TESTS=OFF
    echo "$exe_path"
    ;;
  *)
    sed -n '2,7p' "$0" >&2
    exit 2
    ;;
esac
