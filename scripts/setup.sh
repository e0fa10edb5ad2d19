#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those already present.
#   scripts/setup.sh GROUP...    groups: build run test win bench fuzz
set -euo pipefail

declare -A GROUP=(
  [build]="cmake make g++ pkg-config libx11-dev libxft-dev libfontconfig-dev libsystemd-dev fonts-dejavu-core"
  [run]="xvfb xauth imagemagick libxtst-dev"
  [test]="libgtest-dev xvfb xauth libxtst-dev openbox x11-utils imagemagick valgrind dbus-daemon dbus-bin at-spi2-core python3-pyatspi"
  [win]="g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386"
  [bench]="libbenchmark-dev time"
  [fuzz]="clang libclang-rt-14-dev"
)

wanted=()
for group in "$@"; do
  [[ -v GROUP[$group] ]] || { echo "setup: unknown group '$group'" >&2; exit 2; }
  for pkg in ${GROUP[$group]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || wanted+=("$pkg")
  done
done
[ ${#wanted[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${wanted[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup: installing ${wanted[*]}"
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
