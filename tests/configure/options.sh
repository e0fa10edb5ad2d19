#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# options.sh SOURCE WORK: the program built without each part a packager may leave out holds
# nothing of it (the libraries it would load and the functions it would look up there are not
# among its strings, nor among the libraries it links) and keeps the rest.
set -euo pipefail
source=$1 work=$2
mkdir -p "$work"
# option, then the strings of the part it names, then the strings of the other parts
declare -A gone=(
  [WAYLAND]="libwayland-client.so.0 libxkbcommon.so.0 wl_display_connect"
  [X11]="libX11.so.6 libXft.so.2 libXcursor.so.1 XOpenDisplay XftFontOpenPattern"
  [ACCESSIBILITY]="libsystemd.so.0 sd_bus_open_user org.a11y.Bus"
)
status=0
for option in WAYLAND X11 ACCESSIBILITY; do
  dir=$work/without-$option
  { cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DMIDLINE_TESTS=OFF -DMIDLINE_$option=OFF &&
    cmake --build "$dir" -j 4 --target midline; } >"$dir.log" 2>&1 &
done
wait
for option in WAYLAND X11 ACCESSIBILITY; do
  dir=$work/without-$option
  program=$dir/app/midline
  if [ ! -x "$program" ]; then
    tail -20 "$dir.log" >&2; echo "options.sh: no program built with -DMIDLINE_$option=OFF" >&2
    status=1; continue
  fi
  # Strings end at a NUL or another string's start: look for each as a substring.
  text=$(strings -n 4 "$program"; readelf --dynamic "$program")
  for name in ${gone[$option]}; do
    if grep -qF "$name" <<<"$text"; then
      echo "options.sh: built with -DMIDLINE_$option=OFF, the program still holds $name" >&2
      status=1
    fi
  done
  for other in "${!gone[@]}"; do
    [ "$other" = "$option" ] && continue
    for name in ${gone[$other]}; do
      grep -qF "$name" <<<"$text" ||
        { echo "options.sh: built with -DMIDLINE_$option=OFF, the program lost $name" >&2; status=1; }
    done
  done
done
# One window system must stay.
if cmake -S "$source" -B "$work/neither" -DMIDLINE_TESTS=OFF -DMIDLINE_WAYLAND=OFF \
  -DMIDLINE_X11=OFF >"$work/neither.log" 2>&1 ||
  ! tr -s ' \n' ' ' <"$work/neither.log" | grep -q "the program needs one window system"; then
  echo "options.sh: configure took a build without any window system" >&2
  status=1
fi
[ $status -eq 0 ] && echo "options.sh: each option leaves out what it names"
exit $status
