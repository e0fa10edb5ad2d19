#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# root.sh SUITE PACKAGE_DIR CACHE ROOT: the arm64 .deb in PACKAGE_DIR (package.sh) installed
# with apt, with what it recommends, into ROOT, a fresh copy of a minimal arm64 Debian SUITE
# (bookworm, trixie). That system is made once with debootstrap and kept in CACHE; its programs,
# apt and dpkg among them, run through qemu, which binfmt_misc hands them to.
set -euo pipefail
suite=$1 packages=$2 cache=$3 root=$4
source "$(dirname "$0")/../install/roots.sh"
grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null ||
  want_of "the kernel to run arm64 programs through qemu (binfmt_misc): run scripts/setup.sh \
arm64 as root"

base=$cache/$suite-arm64-minbase
if [ ! -f "$base/.complete" ]; then
  getent ahosts deb.debian.org >/dev/null ||
    want_of "Debian's archive (deb.debian.org), which this machine cannot reach"
  echo "making a minimal arm64 $suite in $base (once)" >&2
  rm -rf "$base"
  mkdir -p "$cache"
  log=$cache/$suite-arm64-debootstrap.log
  debootstrap --arch=arm64 --variant=minbase "$suite" "$base" "$mirror" >"$log" 2>&1 ||
    { tail -20 "$log" >&2; echo "root.sh: debootstrap of $suite failed" >&2; exit 1; }
  cp /etc/resolv.conf "$base/etc/resolv.conf"
  chroot "$base" apt-get clean
  touch "$base/.complete"
fi

debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "root.sh: expected one .deb in $packages" >&2; exit 1; }

install_in_fresh_root root.sh "$suite" "$base" "${debs[0]}" "$cache" "$root" --install-recommends
echo "root.sh: $(basename "${debs[0]}") installed in $root ($suite)"
