#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the program. On a desktop it opens the window, and that is all. With no X display to reach
# (a server, a container, CI) it says so in one line, runs the program on a private Xvfb, presses
# the button, saves a PNG screenshot of the window, prints its path and closes the window.
#   scripts/run.sh BINARY [SCREENSHOT.png]    the screenshot goes beside BINARY's build by default
set -euo pipefail

binary=${1:?usage: scripts/run.sh BINARY [SCREENSHOT.png]}
build=$(cd "$(dirname "$binary")/.." && pwd)
xdrive=$build/tools/xdrive/xdrive
shot=${2:-$build/screenshot.png}

if [ -n "${DISPLAY:-}" ] && "$xdrive" reachable; then
  exec "$binary"
fi
if [ -n "${DISPLAY:-}" ]; then why="DISPLAY=$DISPLAY does not answer"; else why="DISPLAY is not set"; fi
echo "run: no X display ($why): running the program on a private Xvfb, pressing its button once"

tmp=$(mktemp -d)
server="" program=""
cleanup() {
  [ -z "$program" ] || kill "$program" 2>/dev/null || true
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb takes the first free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] || ! kill -0 "$server" 2>/dev/null && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "run: Xvfb did not start: $(tail -n 1 "$tmp/xvfb.log")" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$tmp/display")"

"$binary" &
program=$!
window=$("$xdrive" wait-window Form1) || { echo "run: the program showed no window" >&2; exit 1; }
"$xdrive" click "$window" Button1
import -window "$window" "$shot"
"$xdrive" close "$window"
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
code=0
if kill -0 "$program" 2>/dev/null; then
  echo "run: the program did not end after its window was closed" >&2
  exit 1
fi
wait "$program" || code=$?
program=""
echo "run: screenshot of the window after one press: $shot"
exit "$code"
