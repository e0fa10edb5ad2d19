#!/usr/bin/env bash
# Installs the Debian packages a task needs, skipping those already present.
#   scripts/setup.sh GROUP...    groups: build run test win bench fuzz package
set -euo pipefail

declare -A GROUP=(
  [build]="cmake make g++ pkg-config libx11-dev libxft-dev libfontconfig-dev libunistring-dev fonts-dejavu-core"
  [run]="xvfb xauth imagemagick libxtst-dev"
  [test]="libgtest-dev xvfb xauth libxtst-dev openbox x11-utils imagemagick valgrind
          desktop-file-utils appstream man-db lintian librsvg2-bin debootstrap"
  [win]="g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386"
  [bench]="libbenchmark-dev time"
  [fuzz]="clang libclang-rt-14-dev"
  [package]="dpkg-dev file"
)

wanted=()
for group in "$@"; do
  [[ -v GROUP[$group] ]] || { echo "setup: unknown group '$group'" >&2; exit 2; }
  for pkg in ${GROUP[$group]}; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || wanted+=("$pkg")
  done
done
[ ${#wanted[@]} -eq 0 ] && exit 0

# sudo resets the environment, so the settings travel on the command line through env.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${wanted[*]}" >&2; exit 1; }
  as_root=(sudo "${as_root[@]}")
fi
# Wait for another apt (an unattended upgrade, a second build) to let go of the lock.
apt=(apt-get -o DPkg::Lock::Timeout=600)
echo "setup: installing ${wanted[*]}"
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" "${apt[@]}" update -qq
"${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
