#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# without-tests.sh SOURCE WORK: a build without the tests needs none of the tests' packages.
# Configured with xtst (libxtst-dev, the X11 test driver's) and GoogleTest hidden, as on a
# packager's machine: with CTest's -DBUILD_TESTING=OFF and with -DMIDLINE_TESTS=OFF configure
# passes and builds no test driver; the former does not even look for xtst.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work/pc"
IFS=: read -ra pc_path <<<"$(pkg-config --variable pc_path pkg-config)"
for folder in "${pc_path[@]}"; do
  [ -d "$folder" ] || continue
  for pc in "$folder"/*.pc; do
    [ -e "$pc" ] && [ "$(basename "$pc")" != xtst.pc ] && ln -sf "$pc" "$work/pc/"
  done
done
status=0
for option in -DBUILD_TESTING=OFF -DMIDLINE_TESTS=OFF; do
  dir=$work/${option#-D}
  if ! PKG_CONFIG_LIBDIR=$work/pc cmake -S "$source" -B "$dir" "$option" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$dir.log" 2>&1; then
    grep -A6 "CMake Error" "$dir.log" | head -12 >&2
    echo "without-tests.sh: with $option and no libxtst-dev, configure failed" >&2
    status=1
    continue
  fi
  if [ -d "$dir/tools/xdrive" ]; then
    echo "without-tests.sh: with $option the X11 test driver is built" >&2
    status=1
  fi
done
if grep -qi '^[^#]*xtst' "$work/BUILD_TESTING=OFF/CMakeCache.txt"; then
  echo "without-tests.sh: with -DBUILD_TESTING=OFF configure looked for xtst" >&2
  status=1
fi
[ $status -eq 0 ] && echo "without-tests.sh: without the tests, no test-only package is needed"
[ $status -ne 0 ] || rm -rf "$work"
exit $status
