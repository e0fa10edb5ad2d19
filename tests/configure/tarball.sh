#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarball.sh SOURCE WORK: the project as a packager downloads it, a source tarball (`git archive`
# of SOURCE's last commit; SOURCE's own files when it is a tarball itself), unpacked in WORK,
# which lies in SOURCE's build folder and so inside its git work tree, as a tarball unpacked in a
# developer's checkout would:
#   - it counts as no checkout: the format check reads its own files, not git's list, finds
#     them laid out, leaves the build folders alone, names each file that is not laid out with
#     its lines, and prints a command that, run as printed, lays them out;
#   - the copy the install tests build from (source-tree.sh) holds every file but the build
#     folders, dated by SOURCE_DATE_EPOCH when set, else by the commit's time that `git archive`
#     stamps on every file.
set -euo pipefail
source=$1 work=$2
source "$(dirname "$0")/../install/source-tree.sh"
fail() { echo "tarball.sh: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
tree=$work/midline
mkdir "$tree"
commit_date=
if is_checkout "$source"; then
  git -C "$source" archive HEAD | tar -x -C "$tree"
  commit_date=$(git -C "$source" log -1 --format=%ct)
else
  (cd "$source" && find . -mindepth 1 -maxdepth 1 ! \( -type d \( -name 'build*' -o -name out \) \) \
    -print0 | xargs -0 cp -a -t "$tree")
fi
is_checkout "$tree" && fail "a tarball unpacked inside a checkout counts as a checkout"
cxx_files() { find "$1" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | wc -l; }
count=$(cxx_files "$tree")

# Build folders with files no formatter would pass, which neither the check nor a copy takes.
bad='int  main( ){return 0;}'
mkdir -p "$tree/build/test" "$tree/build-clang" "$tree/out"
for dir in build/test build-clang out; do echo "$bad" >"$tree/$dir/Junk.cpp"; done

out=$("$tree/scripts/check-format.sh" 2>&1) || fail "the format check fails on the tarball: $out"
grep -qx "format: checking $count C++ files .*" <<<"$out" ||
  fail "the format check did not take the tarball's $count C++ files: $out"

take_source "$tree" "$work/copy" 2>/dev/null
diff -r --exclude=build --exclude=build-clang --exclude=out "$tree" "$work/copy" >&2 ||
  fail "the copy is not the tarball's files"
for dir in build build-clang out; do
  [ ! -e "$work/copy/$dir" ] || fail "the copy holds the build folder $dir"
done
if [ -n "$commit_date" ]; then
  date=$(unset SOURCE_DATE_EPOCH; source_date "$work/copy")
  [ "$date" = "$commit_date" ] || fail "the copy is dated $date, not by its commit, $commit_date"
fi
# A file changed after the commit (a packager's patch) dates it; an older one does not.
find "$work/copy" -type f -exec touch -d @1600000000 {} +
touch -d @1000000000 "$work/copy/LICENSE"
touch -d @1650000000 "$work/copy/README.md"
date=$(unset SOURCE_DATE_EPOCH; source_date "$work/copy")
[ "$date" = 1650000000 ] || fail "the copy is dated $date, not by its newest file, 1650000000"
date=$(SOURCE_DATE_EPOCH=1700000000 source_date "$work/copy")
[ "$date" = 1700000000 ] || fail "the copy is dated $date, not by SOURCE_DATE_EPOCH"

# Two files not laid out, one with a space in its name: both named with their lines, and the
# printed command lays them out.
echo "$bad" >"$tree/ui/Not Laid Out.cpp"
printf '#pragma once\n\nint   x;\nint  y;\n' >"$tree/tests/NotLaidOut.h"
if out=$("$tree/scripts/check-format.sh" 2>&1); then fail "the format check passed: $out"; fi
grep -qx "  tests/NotLaidOut.h: line 3, 4" <<<"$out" &&
  grep -qx "  ui/Not Laid Out.cpp: line 1" <<<"$out" ||
  fail "the format check did not name both files with their lines: $out"
said="format: 2 of $((count + 2)) files are not laid out as .clang-format says; to lay them out:"
grep -qxF "$said" <<<"$out" || fail "the format check did not say how many: $out"
command=$(grep -A1 "to lay them out:" <<<"$out" | tail -1)
(cd "$tree" && eval "$command") || fail "the printed command failed: $command"
out=$("$tree/scripts/check-format.sh" 2>&1) || fail "the printed command did not lay them out: $out"
rm -rf "$work"
echo "tarball.sh: checked $count C++ files and the copy of a tarball"
