#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# reproducible.sh SOURCE WORK: clones SOURCE's last commit (or, when SOURCE is not a git
# checkout, copies its files: source-tree.sh) into two folders of WORK with paths of different
# lengths, runs `./build.sh package` in each, and checks that the two .debs are the same to the
# bit; where they differ, diffoscope (when installed) says where.
set -euo pipefail
source=$1 work=$2
source "$(dirname "$0")/source-tree.sh"
rm -rf "$work"
mkdir -p "$work"
debs=()
for folder in one/midline a-second-folder/elsewhere; do
  take_source "$source" "$work/$folder"
  # A tree with no history is dated as its packager would date it (the copies keep the times).
  date=$(source_date "$work/$folder")
  [ -z "$date" ] || export SOURCE_DATE_EPOCH=$date
  (cd "$work/$folder" && ./build.sh package) >"$work/$(dirname "$folder").log" 2>&1 ||
    { tail -30 "$work/$(dirname "$folder").log" >&2; echo "reproducible.sh: ./build.sh package failed in $folder" >&2; exit 1; }
  debs+=("$(ls "$work/$folder"/build/package/*.deb)")
done
if ! cmp "${debs[@]}"; then
  if command -v diffoscope >/dev/null; then diffoscope "${debs[@]}" | head -100 >&2; fi
  echo "reproducible.sh: the packages from two folders differ" >&2
  exit 1
fi
echo "reproducible.sh: $(basename "${debs[0]}") the same from both folders"
rm -rf "$work"
