#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# chroot.sh SUITE RECOMMENDS PACKAGE_DIR CACHE ROOT
# Installs the .deb in PACKAGE_DIR with apt into ROOT, a fresh copy of a minimal Debian SUITE
# (bookworm, trixie), with what it recommends when RECOMMENDS is "with", else without. The
# minimal system itself is made once and kept in CACHE (minbase.sh); each run starts again from a
# copy of it, so nothing of an earlier run is left.
set -euo pipefail
suite=$1 recommends=$2 packages=$3 cache=$4 root=$5
source "$(dirname "$0")/roots.sh"
debs=("$packages"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  { echo "chroot.sh: expected one .deb in $packages" >&2; exit 1; }
case $recommends in
  with) options=(--install-recommends) ;;
  without) options=(--no-install-recommends) ;;
  *) echo "chroot.sh: RECOMMENDS is with or without, not '$recommends'" >&2; exit 2 ;;
esac

base=$(minbase "$suite" "$cache")  # made by minbase.sh before
install_in_fresh_root chroot.sh "$suite" "$base" "${debs[0]}" "$cache" "$root" "${options[@]}"
echo "chroot.sh: $(basename "${debs[0]}") installed in $root ($suite, $recommends recommends)"
