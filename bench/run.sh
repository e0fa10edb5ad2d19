#!/usr/bin/env bash
# Runs the benchmarks of a build made with -DMIDLINE_BENCH=ON and prints their figures.
#   bench/run.sh BUILDDIR
set -euo pipefail
build=${1:?usage: bench/run.sh BUILDDIR}

echo "== The plotter: ns per pixel write, midpoint subdivision beside Bresenham (medians of 9, interleaved)"
"$build/bench/midline_plot_bench" --benchmark_repetitions=9 --benchmark_min_time=0.2 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
