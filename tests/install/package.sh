#!/usr/bin/env bash
# package.sh BUILD_DIR OUT_DIR: makes the Debian package of BUILD_DIR in OUT_DIR, alone there.
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 ||
  { cat "$out.log" >&2; exit 1; }
rm -rf "$out/_CPack_Packages"
ls "$out"/*.deb
