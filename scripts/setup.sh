#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a task needs, skipping those already present.
#   scripts/setup.sh GROUP...    groups: build run test win bench fuzz package
# The test group also creates the unprivileged system user that runs the test compositors (sway
# refuses to run as root) and the programs under them.
set -euo pipefail

declare -A GROUP=(
  [build]="cmake make g++ pkg-config libx11-dev libxft-dev libfontconfig-dev libunistring-dev
    libsystemd-dev fonts-dejavu-core libwayland-dev wayland-protocols libxkbcommon-dev
    libfreetype-dev libxtst-dev libxcursor-dev"
  [run]="xvfb xauth imagemagick libxtst-dev"
  [test]="libgtest-dev xvfb xauth libxtst-dev libxfixes-dev openbox x11-utils x11-xkb-utils
    x11-xserver-utils xsettingsd imagemagick valgrind
    sway grim weston kwin-wayland mutter gnome-shell nlohmann-json3-dev
    xdg-desktop-portal xdg-desktop-portal-gtk dconf-service dconf-gsettings-backend
    gsettings-desktop-schemas libglib2.0-bin
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi orca speech-dispatcher libgtk-3-dev
    desktop-file-utils appstream man-db lintian blhc librsvg2-bin debootstrap piuparts git
    clang-format-19"
  [win]="g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    wine wine64 wine32:i386 python3-pefile wixl msitools"
  [bench]="libbenchmark-dev time libgtk-3-dev"
  [fuzz]="clang"  # with the runtime of its version, added below
  [package]="build-essential dpkg-dev debhelper file git libgtest-dev"
)

test_user=midline-test

# sudo resets the environment, so the settings travel on the command line through env.
as_root=(env DEBIAN_FRONTEND=noninteractive)
have_root=1
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo "${as_root[@]}")
  command -v sudo >/dev/null || have_root=0
fi

# The test user, once; only root (or sudo) can make it, and without it the Wayland tests skip.
make_test_user() {
  id -u "$test_user" >/dev/null 2>&1 && return 0
  if [ "$have_root" -eq 0 ]; then
    echo "setup: need root or sudo to create the test user $test_user" >&2
    return 0
  fi
  echo "setup: creating the system user $test_user"
  "${as_root[@]}" useradd --system --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin --user-group "$test_user"
}

# libFuzzer and the sanitizers' runtime come in a package of the clang version that the release's
# clang brings (14 on Debian 12, 19 on Debian 13): named by the installed clang, else by what apt
# would install.
clang_runtime() {
  local depends
  depends=$(dpkg-query -W -f='${Depends}' clang 2>/dev/null) ||
    depends=$(apt-cache show --no-all-versions clang 2>/dev/null | sed -n 's/^Depends: //p')
  if [ -z "$depends" ] && [ "$have_root" -eq 1 ]; then
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    depends=$(apt-cache show --no-all-versions clang 2>/dev/null | sed -n 's/^Depends: //p')
  fi
  [[ $depends =~ (^|[ ,])clang-([0-9]+) ]] ||
    { echo "setup: cannot tell which clang version the clang package brings" >&2; exit 1; }
  echo "libclang-rt-${BASH_REMATCH[2]}-dev"
}

wanted=()
for group in "$@"; do
  [[ -v GROUP[$group] ]] || { echo "setup: unknown group '$group'" >&2; exit 2; }
  packages=${GROUP[$group]}
  [ "$group" = fuzz ] && packages+=" $(clang_runtime)"
  for pkg in $packages; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || wanted+=("$pkg")
  done
done
for group in "$@"; do
  if [ "$group" = test ]; then make_test_user; fi
done
[ ${#wanted[@]} -eq 0 ] && exit 0

if [ "$have_root" -eq 0 ]; then
  echo "setup: need root or sudo to install: ${wanted[*]}" >&2
  exit 1
fi
# Wait for another apt (an unattended upgrade, a second build) to let go of the lock.
apt=(apt-get -o DPkg::Lock::Timeout=600)
if printf '%s\n' "${wanted[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture (for the 32-bit Wine)"
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" "${apt[@]}" update -qq
# One line before apt's quiet minutes: how many packages in all, and roughly how long (about a
# tenth of a second each from a fast mirror, unpacking included).
all=$("${as_root[@]}" "${apt[@]}" install -s --no-install-recommends "${wanted[@]}" |
  grep -c '^Inst ') || true
seconds=$((all / 10 + 10))
took="about $seconds s"
[ "$seconds" -lt 120 ] || took="about $(((seconds + 30) / 60)) min"
echo "setup: installing ${#wanted[@]} packages, $all with what they need ($took):" \
  "${wanted[*]}"
"${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
