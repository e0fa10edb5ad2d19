#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package.sh SOURCE OUT: the Debian package of the source tree SOURCE, built by its debian/ folder
# (scripts/package.sh) into OUT: OUT/midline_*.deb alone, OUT/debug/ its debug symbols, OUT/build.log
# the build's log. Built with the most private umask, as a builder's account may have it: what
# users read must not depend on it.
set -euo pipefail
if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null; then
  echo "package.sh: needs dpkg-buildpackage and dh (Debian's dpkg-dev and debhelper)" >&2
  [ "${MIDLINE_REQUIRE_ALL:-}" = 1 ] && exit 1
  exit 77
fi
umask 077
export DEB_BUILD_OPTIONS="parallel=4 ${DEB_BUILD_OPTIONS:-}"
"$1/scripts/package.sh" "$1" "$2"
