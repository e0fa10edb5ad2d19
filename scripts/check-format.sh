#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C++ file of this tree is laid out as .clang-format says: in a git checkout the
# tracked files, in a tree that is not one (a source tarball) every file outside the build folders
# (build*/, out/). Formatters of different versions lay some lines out differently, so the check
# runs one version, clang-format-19, which Debian 12 and 13 both carry. Every file that differs
# is named, with its lines, and then the one command that lays them all out.
#   scripts/check-format.sh    (./build.sh test runs it first)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
format=clang-format-19
files=()
bad=()
command -v $format >/dev/null ||
  { echo "format: $format is missing (scripts/setup.sh test installs it)" >&2; exit 1; }
version=$($format --version | grep -o 'version [0-9][0-9.]*' | cut -d' ' -f2)
$format --dump-config >/dev/null ||
  { echo "format: $format cannot read .clang-format" >&2; exit 1; }
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
else
  mapfile -d '' files < <(find . -type d \( -path './build*' -o -path ./out \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -printf '%P\0' | sort -z)
fi
echo "format: checking ${#files[@]} C++ files against .clang-format with $format ($version)"
# One clang-format for each file, side by side: "FILE: line N, M" for each that differs.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$jobs" sh -c '
  lines=$($0 --dry-run "$1" 2>&1 |
    sed -n "s/^.*:\([0-9][0-9]*\):[0-9][0-9]*: .*\[-Wclang-format-violations\]\$/\1/p" |
    sort -nu | paste -sd, - | sed "s/,/, /g")
  [ -z "$lines" ] || echo "$1: line $lines"' "$format" | sort)
[ ${#bad[@]} -eq 0 ] && exit 0
printf '  %s\n' "${bad[@]}" >&2
echo "format: ${#bad[@]} of ${#files[@]} files are not laid out as .clang-format says;" \
  "to lay them out:" >&2
echo "  $format -i$(printf ' %q' "${bad[@]%%: line *}")" >&2
exit 1
