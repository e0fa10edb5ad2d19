#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# source-root.sh SUITE MODE SOURCE CACHE ROOT
# The project as a user of Debian SUITE gets it, a clone of SOURCE's last commit (or, when SOURCE
# is not a git checkout, its files as they are: source-tree.sh), in a Debian root:
#   package  in a fresh copy of the minimal SUITE (minbase.sh), `./build.sh package` as the first
#            command; the .deb is left in ROOT.deb/
#   suite    in a root kept in CACHE with every package the build and tests need (setup.sh runs
#            again each time, installing only what is new), a build with warnings as errors and
#            its suites but the Wine tests (no .exe here), the install tests and the long runs
set -euo pipefail
suite=$1 mode=$2 source=$3 cache=$4 root=$5
source "$(dirname "$0")/roots.sh"
source "$(dirname "$0")/source-tree.sh"
archives=$cache/archives-$(basename "$root")

case $mode in
  package)
    base=$(minbase "$suite" "$cache")
    rm -rf "$root" "$root.deb"
    mkdir -p "$(dirname "$root")"
    cp -a "$base" "$root"
    take_source "$source" "$root/src"
    # A tree with no history is dated as its packager would date it.
    date=$(source_date "$root/src")
    in_root "$root" "$archives" sh -c '
      cd /src && if [ -n "$1" ]; then export SOURCE_DATE_EPOCH="$1"; fi && ./build.sh package' \
      sh "$date" >"$root.log" 2>&1 ||
      { tail -40 "$root.log" >&2; echo "source-root.sh: ./build.sh package failed in $suite" >&2; exit 1; }
    debs=("$root"/src/build/package/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
      { echo "source-root.sh: no single .deb from ./build.sh package in $suite" >&2; exit 1; }
    mkdir -p "$root.deb"
    cp "${debs[0]}" "$root.deb/"
    dpkg-deb --field "${debs[0]}" Package Version Depends
    ;;
  suite)
    if [ ! -f "$root/.complete" ]; then
      rm -rf "$root"
      mkdir -p "$(dirname "$root")"
      cp -a "$(minbase "$suite" "$cache")" "$root"
      rm -f "$root/.complete"
    fi
    take_source "$source" "$root/src"
    in_root "$root" "$archives" sh -c 'cd /src && scripts/setup.sh build test' >"$root.log" 2>&1 ||
      { tail -40 "$root.log" >&2; echo "source-root.sh: setup failed in $suite" >&2; exit 1; }
    touch "$root/.complete"
    # The tests run in a network of their own, so that their X servers, compositors and buses
    # meet none of the host's.
    NO_NETWORK=1 in_root "$root" "$archives" sh -c '
      cd /src &&
      cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIDLINE_WERROR=ON >/dev/null &&
      cmake --build build/test -j 8 >/dev/null &&
      ctest --test-dir build/test --output-on-failure --no-tests=error -j 8 \
        -LE "wine|install|endurance"' >>"$root.log" 2>&1 ||
      { grep -E "tests passed|FAILED|Failed|\*\*\*|error:" "$root.log" | tail -40 >&2
        echo "source-root.sh: the build or its suites failed in $suite (log: $root.log)" >&2; exit 1; }
    grep -E "tests passed" "$root.log"
    # Debian 13's sway offers fractional scales: its three tests ran there and passed.
    if [ "$suite" = trixie ]; then
      passed=$(grep -cE "Wayland\.Fractional.* Passed" "$root.log" || true)
      [ "$passed" -eq 3 ] ||
        { grep -E "Wayland\.Fractional" "$root.log" >&2
          echo "source-root.sh: $passed of the 3 fractional-scale tests passed in $suite" >&2; exit 1; }
    fi
    ;;
  *)
    echo "source-root.sh: MODE is package or suite, not '$mode'" >&2
    exit 2
    ;;
esac
