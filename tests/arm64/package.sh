#!/usr/bin/env bash
# package.sh ARM64_BUILD PACKAGE_DIR: the arm64 build's .deb, made by CPack into an empty
# PACKAGE_DIR under dpkg-architecture, so that dpkg-shlibdeps reads the arm64 program with the
# arm64 tools and the arm64 libraries' symbols files.
set -euo pipefail
arm64=$1 packages=$2
rm -rf "$packages"
mkdir -p "$packages"
(cd "$arm64" && dpkg-architecture -a arm64 -c cpack -G DEB -B "$packages" >"$packages/cpack.log" 2>&1) ||
  { cat "$packages/cpack.log" >&2; echo "package.sh: no arm64 package from $arm64" >&2; exit 1; }
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "package.sh: expected one .deb in $packages" >&2; exit 1; }
arch=$(dpkg-deb --field "${debs[0]}" Architecture)
[ "$arch" = arm64 ] || { echo "package.sh: ${debs[0]} is for $arch, not arm64" >&2; exit 1; }
echo "package.sh: ${debs[0]}"
