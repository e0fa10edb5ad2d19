#!/usr/bin/env bash
# chroot.sh PACKAGE_DIR CACHE ROOT
# Installs the .deb in PACKAGE_DIR with apt into ROOT, a fresh copy of a minimal Debian. The
# minimal system itself (debootstrap's minbase, from Debian's archive) is made once and kept in
# CACHE; each run starts again from that copy, so nothing of an earlier run is left.
set -euo pipefail
packages=$1 cache=$2 root=$3
suite=bookworm
mirror=http://deb.debian.org/debian

[ "$(id -u)" -eq 0 ] || { echo "chroot.sh: needs root (debootstrap and chroot)" >&2; exit 1; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "chroot.sh: expected one .deb in $packages" >&2; exit 1; }

base=$cache/$suite-minbase
if [ ! -f "$base/.complete" ]; then
  echo "chroot.sh: making a minimal $suite in $base (once)"
  rm -rf "$base"
  mkdir -p "$cache"
  debootstrap --variant=minbase "$suite" "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -20 "$cache/debootstrap.log" >&2; echo "chroot.sh: debootstrap failed" >&2; exit 1; }
  chroot "$base" apt-get clean
  touch "$base/.complete"
fi

rm -rf "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "${debs[0]}" "$root/tmp/"
deb=/tmp/$(basename "${debs[0]}")
export DEBIAN_FRONTEND=noninteractive
# apt in the chroot reads files only; /proc is the one thing its scripts may look at.
in_root() { unshare --mount --fork sh -c "mount -t proc proc '$root/proc' && exec chroot '$root' \"\$@\"" - "$@"; }
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends "$deb" >"$root.apt.log" 2>&1 ||
  { cat "$root.apt.log" >&2; echo "chroot.sh: apt could not install $deb" >&2; exit 1; }
# The Wayland client libraries alone, as a user adds them with --no-install-recommends: no
# frame library, no toolkit.
in_root apt-get install -y -qq --no-install-recommends libwayland-client0 libwayland-cursor0 \
  libxkbcommon0 >>"$root.apt.log" 2>&1 ||
  { cat "$root.apt.log" >&2; echo "chroot.sh: apt could not install the Wayland libraries" >&2; exit 1; }
echo "chroot.sh: $(basename "$deb") installed in $root"
