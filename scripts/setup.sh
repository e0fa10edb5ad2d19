#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a task needs, skipping those already present.
#   scripts/setup.sh GROUP...    groups: build run test win bench fuzz package arm64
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
  # The arm64 cross build (Debian's cross compiler, the arm64 libraries beside the machine's own)
  # and user-mode emulation to run it here; the package group builds its Debian package.
  [arm64]="g++-aarch64-linux-gnu qemu-user-static binfmt-support libstdc++6:arm64 libx11-dev:arm64
    libxft-dev:arm64 libxcursor-dev:arm64 libfontconfig-dev:arm64 libfreetype-dev:arm64
    libwayland-dev:arm64 libxkbcommon-dev:arm64 libunistring-dev:arm64 libsystemd-dev:arm64
    libgtest-dev:arm64 pkgconf:arm64"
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
install_wanted() {
  if [ "$have_root" -eq 0 ]; then
    echo "setup: need root or sudo to install: ${wanted[*]}" >&2
    exit 1
  fi
  # Wait for another apt (an unattended upgrade, a second build) to let go of the lock.
  local apt=(apt-get -o DPkg::Lock::Timeout=600) arch all seconds took
  # A package of another architecture (wine32:i386, libx11-dev:arm64) needs that architecture
  # added to dpkg first.
  for arch in $(printf '%s\n' "${wanted[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
    [ "$arch" = "$(dpkg --print-architecture)" ] && continue
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "setup: adding the $arch architecture to dpkg (for its packages)"
      "${as_root[@]}" dpkg --add-architecture "$arch"
    fi
  done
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
}

# The kernel told to run arm64 programs through qemu, as an arm64 Debian root and the benchmark
# need (the tests start qemu themselves). A container often has binfmt_misc unmounted; where it
# cannot be had, the rest still works, so this only warns.
enable_arm64_binfmt() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-aarch64
  [ -e "$entry" ] && grep -qx enabled "$entry" && return 0
  if [ "$have_root" -eq 0 ]; then
    echo "setup: need root or sudo to let the kernel run arm64 programs through qemu" >&2
    return 0
  fi
  { [ -e /proc/sys/fs/binfmt_misc/register ] ||
      "${as_root[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc; } &&
    "${as_root[@]}" update-binfmts --enable qemu-aarch64 ||
    echo "setup: could not register qemu-aarch64 with binfmt_misc: arm64 programs run only" \
      "through qemu-aarch64-static by name" >&2
}

[ ${#wanted[@]} -eq 0 ] || install_wanted
for group in "$@"; do
  if [ "$group" = arm64 ]; then enable_arm64_binfmt; fi
done
