#!/usr/bin/env bash
# Builds what the real-kernel benchmark needs (RelWithDebInfo, in build-bench-vm) and runs it in
# the end-to-end tests' QEMU guest: the real panel against its floor (the same input thread and
# hand-over in a bare Qt program), a bare hidapi read loop and a bare udev watcher on the same
# virtual generator; tivolanctl set against a bare writer, and a sweep's step timing
# (bench/vm/panel-bench.sh). Prints the guest's progress, then its table. Two to three minutes on
# two quiet cores, four to six on a loaded machine; the VM image is built on first use. The same
# runs in CI as `ctest -R e2e.bench`. Needs what the e2e tests need (tests/e2e/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIVOLAN_BENCH_VM_BUILD:-build-bench-vm}
targets=(tivolan-bench-panel tivolan-bench-raw-hid tivolan-virtual-generator tivolan-bench-floor
  tivolanctl tivolan-bench-raw-write)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIVOLAN_WITH_BENCH=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)" >/dev/null
build=$(realpath "$build")
work=$build/vm-bench-work
console=$build/vm-bench-console.log

set +e
bash vm/run-in-vm.sh \
  --cache "$build/e2e-vm-cache" --work "$work" --timeout 600 \
  --keep "$PWD" --keep "$build" \
  bench/vm/panel-bench.sh \
  "$build/bench/vm/tivolan-bench-panel" \
  "$build/bench/vm/tivolan-bench-raw-hid" \
  "$build/tools/virtual-generator/tivolan-virtual-generator" \
  "$PWD/packaging/70-tivolan.rules" \
  "$build/bench/vm/tivolan-bench-floor" \
  "$build/cli/tivolanctl" \
  "$build/bench/vm/tivolan-bench-raw-write" 2>&1 |
  tee "$console" |
  grep --line-buffered -E '^\[ *[0-9.]+\] (==|flood|paced|cycle |set run |FAIL)|^run-in-vm: ' >&2
status=${PIPESTATUS[0]}
set -e

if ((status != 0)); then
  echo "the benchmark did not complete (status $status); the guest's console is in $console" >&2
  exit "$status"
fi
echo
cat "$work/bench-table.md"
