#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package.sh SOURCE PACKAGE_DIR: the arm64 Debian package of SOURCE, built by its debian/ folder
# as Debian cross-builds one (scripts/package.sh with the architecture: dpkg-buildpackage
# --host-arch arm64 with the cross and nocheck profiles), alone in PACKAGE_DIR: for arm64, holding
# an AArch64 program, with the C library among the dependencies dpkg-shlibdeps found for it.
set -euo pipefail
source=$1 packages=$2
for tool in dpkg-buildpackage dh aarch64-linux-gnu-g++; do
  command -v "$tool" >/dev/null && continue
  echo "package.sh: needs $tool (Debian's dpkg-dev, debhelper and g++-aarch64-linux-gnu)" >&2
  [ "${MIDLINE_REQUIRE_ALL:-}" = 1 ] && exit 1
  exit 77
done
# Four jobs, as the test's PROCESSORS says, unless DEB_BUILD_OPTIONS says otherwise.
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=4}
"$source/scripts/package.sh" "$source" "$packages" arm64 >/dev/null ||
  { echo "package.sh: no arm64 package from $source" >&2; exit 1; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "package.sh: expected one .deb in $packages, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg-deb --field "$deb" Architecture)
[ "$arch" = arm64 ] || { echo "package.sh: $deb is for $arch, not arm64" >&2; exit 1; }
work=$packages/contents
rm -rf "$work"
dpkg-deb -x "$deb" "$work"
machine=$(readelf -h "$work/usr/bin/midline" | sed -n 's/^ *Machine: *//p')
[ "$machine" = AArch64 ] || { echo "package.sh: its program is for $machine" >&2; exit 1; }
rm -rf "$work"
dpkg-deb --field "$deb" Depends | grep -q 'libc6 (>=' ||
  { echo "package.sh: no libc6 in its Depends: $(dpkg-deb --field "$deb" Depends)" >&2; exit 1; }
echo "package.sh: $deb"
