#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, in build-bench) and runs them all: one table of medians
# over repeated runs, each figure beside its baseline from the same runs. Argument: the number of
# runs (default 5). Exits with 3 when a figure misses its target.
# The panel on a real kernel, in the end-to-end tests' QEMU guest, runs apart: bash bench/run-vm.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIVOLAN_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVOLAN_WITH_BENCH=ON >/dev/null
cmake --build "$build" --target tivolan_bench_all -j "$(nproc)" >/dev/null
exec "$build/bench/tivolan_bench_all" "${1:-5}"
