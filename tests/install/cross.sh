#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cross.sh SOURCE WORK: SOURCE configured as a cross build (CMAKE_SYSTEM_NAME given, so CMake
# takes it for one, here to this machine's own architecture, whose compilers are there), with an
# absolute CMAKE_INSTALL_BINDIR and the shared C++ runtime, built, and installed under DESTDIR, as
# a distribution's packager does: the build-time tools are built for the build machine and run,
# the program lands in the absolute folder, without the compilers' notes, linking libstdc++.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
build=$work/build root=$work/root
log=$work.log
cmake -S "$source" -B "$build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$(uname -m)" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=/usr/games -DMIDLINE_STATIC_CXX_RUNTIME=OFF >"$log" 2>&1 ||
  { tail -30 "$log" >&2; echo "cross.sh: configure failed" >&2; exit 1; }
grep -q 'CMAKE_CROSSCOMPILING "TRUE"' "$build"/CMakeFiles/*/CMakeSystem.cmake ||
  { echo "cross.sh: CMake did not take it for a cross build" >&2; exit 1; }
cmake --build "$build" -j 4 >>"$log" 2>&1 || { tail -30 "$log" >&2; echo "cross.sh: the build failed" >&2; exit 1; }
DESTDIR=$root cmake --install "$build" >>"$log" 2>&1 ||
  { tail -30 "$log" >&2; echo "cross.sh: the install failed" >&2; exit 1; }
[ -x "$build/build-machine-tools/midline-icon-png" ] ||
  { echo "cross.sh: no midline-icon-png built for the build machine" >&2; exit 1; }
for file in usr/games/midline usr/share/icons/hicolor/16x16/apps/midline.png \
  usr/share/icons/hicolor/48x48/apps/midline.png usr/share/man/man1/midline.1.gz; do
  [ -s "$root/$file" ] || { echo "cross.sh: $file is not installed" >&2; find "$root" >&2; exit 1; }
done
[ ! -e "$root/usr/bin/midline" ] || { echo "cross.sh: the program went to usr/bin as well" >&2; exit 1; }
if readelf -S "$root/usr/games/midline" | grep -q '\.comment'; then
  echo "cross.sh: the installed program keeps its .comment section" >&2
  exit 1
fi
readelf -d "$root/usr/games/midline" | grep -q 'NEEDED.*\[libstdc++\.so\.6\]' ||
  { echo "cross.sh: with MIDLINE_STATIC_CXX_RUNTIME=OFF the program does not link libstdc++" >&2; exit 1; }
echo "cross.sh: cross-configured build installed into $root/usr/games"
rm -rf "$work"
