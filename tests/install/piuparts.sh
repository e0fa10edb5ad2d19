#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# piuparts.sh SUITE PACKAGE_DIR CACHE: piuparts on the .deb in PACKAGE_DIR, in the minimal SUITE
# of CACHE (minbase.sh, packed once as piuparts takes it): it installs and purges the package and
# checks that nothing is left behind or was broken.
set -euo pipefail
suite=$1 packages=$2 cache=$3
source "$(dirname "$0")/roots.sh"
command -v piuparts >/dev/null || want_of "piuparts (Debian's piuparts), which is not installed"
base=$(minbase "$suite" "$cache")
tarball=$cache/$suite-minbase.tgz
if [ ! -f "$tarball" ] || [ "$base/.complete" -nt "$tarball" ]; then
  tar -C "$base" -czf "$tarball.tmp" . && mv "$tarball.tmp" "$tarball"
fi
debs=("$packages"/*.deb)
# Debian 13's debconf leaves a folder of its own that Debian 12's piuparts does not yet know.
ignore=(--ignore=/var/cache/debconf/tmp.ci/)
log=$cache/piuparts-$suite.log
piuparts --basetgz "$tarball" --distribution "$suite" --mirror "$mirror" --no-upgrade-test \
  --skip-logrotatefiles-test "${ignore[@]}" "${debs[@]}" >"$log" 2>&1 ||
  { grep -E "ERROR|FAIL" "$log" | tail -30 >&2; echo "piuparts.sh: piuparts failed in $suite (log: $log)" >&2; exit 1; }
tail -1 "$log"
