#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/package.sh SOURCE OUT [ARCH]: the Debian package of the source tree SOURCE (a clone or
# an unpacked tarball), built by its debian/ folder as a Debian build daemon builds one:
# dpkg-buildpackage on a copy of the tree, with Debian's flags and the tests a build root can run.
# With ARCH (arm64) other than this machine's, a cross build for it, as Debian cross-builds:
# --host-arch ARCH with the cross and nocheck profiles (its tests cannot run here).
# Leaves in OUT the package, midline_VERSION_ARCH.deb, alone, its debug symbols in OUT/debug/
# (midline-dbgsym), and the build's log in OUT/build.log; prints the package's path.
set -euo pipefail
source=$(cd "$1" && pwd) out=$2 arch=${3:-}
# As many jobs as processors, unless DEB_BUILD_OPTIONS says (parallel=N).
options=${DEB_BUILD_OPTIONS:-}
cross=()
if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
  cross=(--host-arch "$arch" -Pcross,nocheck)
  options="$options nocheck"
fi
[[ $options == *parallel=* ]] || options="parallel=$(nproc 2>/dev/null || echo 2) $options"
# NEWS is the one release history: a changelog left behind by a new release stops here, before
# anything is built, with what to run.
cmake -DSOURCE="$source" -DCHECK=ON -P "$source/cmake/Releases.cmake"
rm -rf "$out"
mkdir -p "$out/source/midline" "$out/debug"
out=$(cd "$out" && pwd)
# The tree as it is, without build folders or version control.
tar -C "$source" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . |
  tar -C "$out/source/midline" -xf -
log=$out/build.log
(cd "$out/source/midline" &&
  DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc -b "${cross[@]}") \
  >"$log" 2>&1 || { tail -40 "$log" >&2; echo "package.sh: dpkg-buildpackage failed (log: $log)" >&2; exit 1; }
mv "$out"/source/midline-dbgsym_*.deb "$out/debug/"
mv "$out"/source/midline_*.deb "$out/"
ls "$out"/midline_*.deb
