#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each fuzz target of a build made with -DMIDLINE_FUZZ=ON for SECONDS (60 by default), side
# by side, from its seeds. Fails on any crash, leak, timeout or sanitizer report, and leaves the
# input that caused it in BUILDDIR/fuzz/findings/.
#   fuzz/run.sh BUILDDIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?usage: fuzz/run.sh BUILDDIR [SECONDS]}" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$build/fuzz
mkdir -p "$work/findings"

# run NAME MAXLEN RESOURCE: fuzzes into a corpus of its own, which starts from the committed seeds
# and the program's real resource, so the seeds stay as they are.
run() {
  local name=$1 maxlen=$2 resource=$3
  local corpus=$work/corpus-$name
  mkdir -p "$corpus"
  cp "$resource" "$corpus/"
  local dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  "$work/midline_fuzz_$name" "$corpus" "$here/seeds/$name" "${dict[@]}" -max_total_time="$seconds" \
    -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$name-" >"$work/$name.log" 2>&1
}

run layout 4096 "$here/../res/TFORM1.layout" &
layout=$!
# Room for the whole of MAINICON (eight images, 44 KiB), so that every image of it is fuzzed.
run icon 65536 "$here/../res/MAINICON.ico" &
icon=$!
run xcursor 8192 "$here/seeds/xcursor/sizes.xcursor" &
xcursor=$!

status=0
for name in layout icon xcursor; do
  pid=${!name}
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "fuzz $name: no findings in ${seconds} s (${runs:-?} inputs)"
  else
    status=1
    echo "fuzz $name: FAILED; the end of $work/$name.log:" >&2
    tail -n 40 "$work/$name.log" >&2
  fi
done
exit $status
