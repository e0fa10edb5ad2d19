#!/usr/bin/env bash
# install.sh SOURCE ARM64_BUILD NATIVE_BUILD WORK: the arm64 build installs as a package would,
# with the icon theme's pictures its build-time tool wrote on this machine, the very pictures the
# native build writes; a cross build also takes a native build's tools (MIDLINE_HOST_TOOLS), and
# one named wrongly is a configure error that says what to do.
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

# The native build's own tool, taken as it is: only the install's files are built.
taken=$work/taken
cmake -S "$source" -B "$taken" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/aarch64-linux-gnu.cmake" \
  -DMIDLINE_TESTS=OFF -DMIDLINE_HOST_TOOLS="$native/tools" >"$taken.log" 2>&1 &&
  cmake --build "$taken" --target midline_install_files >>"$taken.log" 2>&1 ||
  { tail -20 "$taken.log" >&2; fail "a cross build with MIDLINE_HOST_TOOLS failed"; }
[ -e "$taken/tools/host" ] && fail "with MIDLINE_HOST_TOOLS the cross build still made its own tools"
cmp -s "$taken/res/install/icons/48/midline.png" "$native/res/install/icons/48/midline.png" ||
  fail "with MIDLINE_HOST_TOOLS the 48 px icon differs from the native build's"

wrong=$work/wrong
if cmake -S "$source" -B "$wrong" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/aarch64-linux-gnu.cmake" \
  -DMIDLINE_TESTS=OFF -DMIDLINE_HOST_TOOLS="$work" >"$wrong.log" 2>&1; then
  fail "a MIDLINE_HOST_TOOLS without the tool configured"
elif ! tr -s ' \n' ' ' <"$wrong.log" | grep -qF "MIDLINE_HOST_TOOLS=$work has no midline-icon-png"; then
  tail -20 "$wrong.log" >&2
  fail "a MIDLINE_HOST_TOOLS without the tool did not say so"
fi
[ $status -eq 0 ] && echo "install.sh: the arm64 install has the native build's icons"
exit $status
