#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# reproducible.sh SOURCE WORK: copies the source tree SOURCE (without its build folders) into two
# folders of WORK with paths of different lengths, runs `./build.sh exe` in each, and checks that
# the .exe, the zip and the installer of each architecture are the same to the bit in both; where
# they differ, diffoscope (when installed) says where.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
folders=(one/midline a-second-folder/elsewhere)
for folder in "${folders[@]}"; do
  mkdir -p "$work/$folder"
  # A copy keeps each file's time, which a tree without history is dated by.
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/$folder" -xf -
  log="$work/$(dirname "$folder").log"
  (cd "$work/$folder" && ./build.sh exe) >"$log" 2>&1 ||
    { tail -30 "$log" >&2; echo "reproducible.sh: ./build.sh exe failed in $folder" >&2; exit 1; }
done
faults=0
count=0
for dir in build/exe build/exe64; do
  one="$work/${folders[0]}/$dir"
  for file in app/midline.exe package/*.zip package/*.msi; do
    for artefact in "$one"/$file; do
      [ -f "$artefact" ] || { echo "reproducible.sh: no $dir/$file" >&2; faults=1; continue; }
      other="$work/${folders[1]}/$dir/${artefact#"$one"/}"
      count=$((count + 1))
      if ! cmp "$artefact" "$other"; then
        if command -v diffoscope >/dev/null; then diffoscope "$artefact" "$other" | head -60 >&2; fi
        faults=1
      fi
    done
  done
done
[ "$count" -eq 6 ] || { echo "reproducible.sh: $count artefacts, not 6 (.exe, zip, MSI twice)" >&2; faults=1; }
if [ "$faults" -ne 0 ]; then
  echo "reproducible.sh: the Windows artefacts from two folders differ" >&2
  exit 1
fi
echo "reproducible.sh: the .exe, zip and MSI of both architectures the same from both folders"
rm -rf "$work"
