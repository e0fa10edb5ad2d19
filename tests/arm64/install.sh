#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install.sh SOURCE ARM64_BUILD NATIVE_BUILD WORK: the arm64 build installs as a package would,
# with the icon theme's pictures its build-time tool, built for this machine, wrote here: the very
# pictures the native build writes. A build-machine compiler named wrongly (MIDLINE_BUILD_CXX) is
# a configure error that says what to do.
set -euo pipefail
source=$1 arm64=$2 native=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
status=0
fail() { echo "install.sh: $*" >&2; status=1; }

stage=$work/stage
DESTDIR=$stage cmake --install "$arm64" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }
program=$stage/usr/bin/midline
[ "$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')" = AArch64 ] ||
  fail "the installed program is not for arm64: $(file -b "$program")"
# The install drops the compilers' notes with the arm64 objcopy.
readelf -S "$program" | grep -q '\.comment' && fail "the installed program keeps its .comment"
for size in 16 32 48; do
  png=$stage/usr/share/icons/hicolor/${size}x$size/apps/midline.png
  if [ ! -f "$png" ]; then
    fail "no ${size} px icon installed"
  elif ! cmp -s "$png" "$native/res/install/icons/$size/midline.png"; then
    fail "the ${size} px icon differs from the native build's"
  elif [ "$(file -b "$png")" != "PNG image data, $size x $size, 8-bit/color RGBA, non-interlaced" ]; then
    fail "the ${size} px icon is $(file -b "$png")"
  fi
done

# The tool that wrote them was built for this machine, as the native build's is.
tool=$arm64/build-machine-tools/midline-icon-png
machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
if [ ! -x "$tool" ]; then
  fail "no build-machine midline-icon-png in $arm64/build-machine-tools"
elif [ "$(machine "$tool")" != "$(machine "$native/tools/midline-icon-png")" ]; then
  fail "the build-time tool is for $(machine "$tool"), not for this machine"
fi

# A build-machine compiler that is not there is a configure error that says what to do.
wrong=$work/wrong
if cmake -S "$source" -B "$wrong" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/aarch64-linux-gnu.cmake" \
  -DMIDLINE_TESTS=OFF -DMIDLINE_BUILD_CXX=no-such-c++ >"$wrong.log" 2>&1; then
  fail "a cross build with MIDLINE_BUILD_CXX=no-such-c++ configured"
elif ! tr -s ' \n' ' ' <"$wrong.log" |
  grep -qF "MIDLINE_BUILD_CXX=no-such-c++ is no compiler found here"; then
  tail -20 "$wrong.log" >&2
  fail "a cross build with a missing MIDLINE_BUILD_CXX did not say so"
fi
[ $status -eq 0 ] && echo "install.sh: the arm64 install has the native build's icons"
exit $status
