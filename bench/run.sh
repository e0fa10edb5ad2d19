#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the benchmarks of a build made with -DMIDLINE_BENCH=ON and prints their figures; with an
# arm64 cross build, also its program under qemu-user beside the native one.
#   bench/run.sh BUILDDIR [ARM64BUILDDIR]
set -euo pipefail
build=${1:?usage: bench/run.sh BUILDDIR [ARM64BUILDDIR]}
arm64=${2:-}
# The programs compared are run stripped, so that sizes compare code and data, not symbol tables.
stripped=$build/bench/stripped
mkdir -p "$stripped"

echo "== The plotter: ns per pixel write, midpoint subdivision beside Bresenham (medians of 9, interleaved)"
"$build/bench/midline_plot_bench" --benchmark_repetitions=9 --benchmark_min_time=0.2 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

if [ -x "$build/bench/midline_window_bench" ]; then
  echo
  echo "== The window: midline beside the floor (bench/Floor.cpp) on a private Xvfb"
  strip -o "$stripped/midline" "$build/app/midline"
  strip -o "$stripped/floor" "$build/bench/midline_floor"
  "$build/bench/midline_window_bench" "$stripped/midline" "$stripped/floor" \
    "$build/bench/midline_startup_phases" 31 40
fi

if [ -x "$build/bench/midline_accessibility_bench" ]; then
  echo
  echo "== Start-up with the accessibility bridge off and on, beside the floor, on a private Xvfb"
  "$build/bench/midline_accessibility_bench" "$stripped/midline" "$stripped/floor" 31
fi

if [ -x "$build/bench/midline_key_bench" ]; then
  echo
  echo "== Key to line with a screen reader's keystroke listener, midline beside GTK 3, on a private Xvfb"
  strip -o "$stripped/midline" "$build/app/midline"
  strip -o "$stripped/gtk" "$build/bench/midline_gtk_window"
  "$build/bench/midline_key_bench" "$stripped/midline" "$stripped/gtk" 15
fi

if [ -x "$build/bench/midline_wayland_bench" ]; then
  echo
  echo "== The window on Wayland: midline beside the floor (bench/WaylandFloor.cpp) and GTK 3, on one headless sway"
  strip -o "$stripped/midline" "$build/app/midline"
  strip -o "$stripped/wayland-floor" "$build/bench/midline_wayland_floor"
  strip -o "$stripped/gtk" "$build/bench/midline_gtk_window"
  "$build/bench/midline_wayland_bench" "$stripped/midline" "$stripped/wayland-floor" \
    "$stripped/gtk" 21 10
  if [ -x /usr/bin/mutter ]; then
    echo
    echo "== The same on mutter nested on Xvfb, which draws no frames: midline draws its own"
    "$build/bench/midline_wayland_bench" --mutter "$stripped/midline" "$stripped/wayland-floor" \
      "$stripped/gtk" 21 10
  fi
fi

if [ -n "$arm64" ]; then
  echo
  echo "== The arm64 program under qemu-user beside the native one (for information: the emulation's cost)"
  # Run by path, as the kernel hands an arm64 program to qemu (scripts/setup.sh arm64 sets that up).
  if ! grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then
    echo "skipped: the kernel does not run arm64 programs through qemu (scripts/setup.sh arm64)"
    exit 0
  fi
  strip -o "$stripped/midline" "$build/app/midline"
  aarch64-linux-gnu-strip -o "$stripped/midline-arm64" "$arm64/app/midline"
  echo "On a private Xvfb:"
  "$build/bench/midline_window_bench" --names=arm64,native "$stripped/midline-arm64" \
    "$stripped/midline" "" 21 20
  if [ -x "$build/bench/midline_wayland_bench" ]; then
    echo
    echo "On one headless sway (midline: arm64, floor: the native program):"
    strip -o "$stripped/gtk" "$build/bench/midline_gtk_window"
    "$build/bench/midline_wayland_bench" "$stripped/midline-arm64" "$stripped/midline" \
      "$stripped/gtk" 21 10
  fi
fi
