#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# source-root.sh SUITE MODE SOURCE CACHE ROOT
# The project as a user of Debian SUITE gets it, a clone of SOURCE's last commit (or, when SOURCE
# is not a git checkout, its files as they are: source-tree.sh), in a Debian root:
#   package  in a fresh copy of the minimal SUITE (minbase.sh), `./build.sh package` as the first
#            command, then lintian there, as that release's has it, on what dpkg-buildpackage
#            made (the .changes with the packages and .buildinfo it lists); the .deb is left in
#            ROOT.deb/
#   tarball  the same from a source tarball: `git archive` of SOURCE's last commit, unpacked
#            (SOURCE as it is when it is not a checkout, already a tarball's tree)
#   suite    in a root kept in CACHE with every package the build and tests need (setup.sh runs
#            again each time, installing only what is new), a build with warnings as errors and
#            its suites but the Wine tests (no .exe here), the install tests and the long runs
set -euo pipefail
suite=$1 mode=$2 source=$3 cache=$4 root=$5
source "$(dirname "$0")/roots.sh"
source "$(dirname "$0")/source-tree.sh"
archives=$cache/archives-$(basename "$root")

case $mode in
  tarball)
    if is_checkout "$source"; then
      unpacked=$(mktemp -d)
      trap 'rm -rf "$unpacked"' EXIT
      git -C "$source" archive --prefix=midline/ HEAD | tar -C "$unpacked" -xf -
      source=$unpacked/midline
    fi
    ;&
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
    # lintian comes in after the build, so that the build cannot lean on what it brings. A
    # .changes is checked with the files it lists laid beside it (package.sh moves the packages
    # away from it); warnings fail as errors do, and the package's own overrides hold. It runs as
    # nobody, as it asks (it warns when root).
    in_root "$root" "$archives" sh -c '
      set -e
      apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends lintian \
        >/tmp/lintian-install.log 2>&1 || { cat /tmp/lintian-install.log; exit 1; }
      out=/src/build/package
      rm -rf /lint && mkdir /lint
      cp $out/*.deb $out/debug/*.deb /lint/
      cp $out/source/*.changes $out/source/*.buildinfo /lint/ 2>/dev/null || true
      if ls /lint/*.changes >/dev/null 2>&1; then set -- /lint/*.changes; else set -- /lint/*; fi
      echo "lintian $(dpkg-query -W -f "\${Version}" lintian) on: $(cd /lint && echo *)"
      chmod 755 /lint
      setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp \
        lintian --fail-on error,warning "$@"' >"$root.lintian.log" 2>&1 ||
      { cat "$root.lintian.log" >&2
        echo "source-root.sh: lintian found errors or warnings in $suite, or could not run" \
          "(log: $root.lintian.log)" >&2
        exit 1; }
    cat "$root.lintian.log"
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
    echo "source-root.sh: MODE is package, tarball or suite, not '$mode'" >&2
    exit 2
    ;;
esac
