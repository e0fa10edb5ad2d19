#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those already present.
#   scripts/setup.sh GROUP...    groups: build run test win bench fuzz
# The test group also creates the unprivileged system user that runs the test compositors (sway
# refuses to run as root) and the programs under them.
set -euo pipefail

declare -A GROUP=(
  [build]="cmake make g++ pkg-config libx11-dev libxft-dev libfontconfig-dev fonts-dejavu-core
    libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libdecor-0-plugin-1-cairo
    libfreetype-dev"
  [run]="xvfb xauth imagemagick libxtst-dev"
  [test]="libgtest-dev xvfb xauth libxtst-dev openbox x11-utils imagemagick valgrind
    sway grim weston nlohmann-json3-dev"
  [win]="g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386"
  [bench]="libbenchmark-dev time"
  [fuzz]="clang libclang-rt-14-dev"
)

test_user=midline-test

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The test user, once; only root (or sudo) can make it, and without it the Wayland tests skip.
make_test_user() {
  id -u "$test_user" >/dev/null 2>&1 && return 0
  if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
    echo "setup: need root or sudo to create the test user $test_user" >&2
    return 0
  fi
  echo "setup: creating the system user $test_user"
  $sudo useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    --user-group "$test_user"
}

wanted=()
for group in "$@"; do
  [[ -v GROUP[$group] ]] || { echo "setup: unknown group '$group'" >&2; exit 2; }
  for pkg in ${GROUP[$group]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || wanted+=("$pkg")
  done
done
for group in "$@"; do
  if [ "$group" = test ]; then make_test_user; fi
done
[ ${#wanted[@]} -eq 0 ] && exit 0

if [ -n "$sudo" ] && ! command -v sudo >/dev/null; then
  echo "setup: need root or sudo to install: ${wanted[*]}" >&2
  exit 1
fi
echo "setup: installing ${wanted[*]}"
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
