#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# icon_check.sh SOURCE ICON_PNG WORK: res/MAINICON.ico is what res/make_icon.py draws, byte for
# byte, and ImageMagick, a decoder of its own, reads each of its images at its size with alpha;
# each bitmap image as the project's decoder reads it (through ICON_PNG, midline-icon-png) is
# ImageMagick's, pixel for pixel.
set -euo pipefail
source=$1 icon_png=$2 work=$3
icon=$source/res/MAINICON.ico
rm -rf "$work"
mkdir -p "$work"
faults=0
/usr/bin/python3 "$source/res/make_icon.py" "$work/drawn.ico"
cmp "$work/drawn.ico" "$icon" || { echo "icon_check.sh: make_icon.py draws another icon" >&2; faults=1; }
# Side, side, alpha, for each image in the file's order.
want=$'32 32 True\n16 16 True\n48 48 True\n20 20 True\n24 24 True\n40 40 True\n64 64 True\n256 256 True'
# ImageMagick 6 (Debian 12) says an image with alpha has it "True", 7 (Debian 13) "Blend".
got=$(identify -format '%w %h %A\n' "$icon" | sed 's/ Blend$/ True/')
[ "$got" = "$want" ] || { printf 'icon_check.sh: ImageMagick reads\n%s\nnot\n%s\n' "$got" "$want" >&2; faults=1; }
index=0
for side in 32 16 48 20 24 40 64; do
  "$icon_png" "$icon" "$side" "$work/ours-$side.png"
  convert "$icon[$index]" "$work/theirs-$side.png"
  # Transparent pixels may carry any colour: both are laid on one background first.
  for who in ours theirs; do
    convert "$work/$who-$side.png" -background '#ff00ff' -flatten "$work/$who-$side-flat.png"
  done
  differ=$(compare -metric AE "$work/ours-$side-flat.png" "$work/theirs-$side-flat.png" null: 2>&1) || true
  [ "$differ" = 0 ] ||
    { echo "icon_check.sh: the $side px image: $differ pixels differ from ImageMagick's" >&2; faults=1; }
  index=$((index + 1))
done
[ "$faults" -eq 0 ] || exit 1
echo "icon_check.sh: the icon as drawn, every image read at its size by both decoders alike"
rm -rf "$work"
