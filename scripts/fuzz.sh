#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) in build-fuzz and runs each for at
# least FUZZ_RUNS executions (default 1 000 000) from a scratch copy of its committed seeds, so the
# corpus in the tree never grows. Stops at the first target that crashes or breaks its property;
# the input that did it is left in build-fuzz/findings/<target>/ and its path is printed.
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${FUZZ_RUNS:-1000000}
build=build-fuzz
targets=(report_descriptor receive_handler frequency_encoding spin_text scpi_line vxi11_records
  response_file memory_file)
# Longer inputs only slow a run down: no descriptor, report or double of interest is longer, and
# 400 bytes still hold a number past the double range in plain digits.
declare -A max_len=([report_descriptor]=512 [receive_handler]=160 [frequency_encoding]=80
  [spin_text]=400 [scpi_line]=512 [vxi11_records]=2048 [response_file]=4096 [memory_file]=4096)
# The SCPI parser runs fewer times than the others: its inputs are longer and each runs a whole
# executor; its budget in CI is about a minute. A VXI-11 stream holds several calls (2 KiB: a few
# records, one past the fuzzer's message bound of 256 bytes). A saved response of a few steps with
# its distortion columns fits in 4 KiB.
declare -A runs_of=([scpi_line]=${FUZZ_SCPI_RUNS:-200000} [vxi11_records]=${FUZZ_VXI11_RUNS:-500000}
  [memory_file]=${FUZZ_MEMORY_RUNS:-300000})

started=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVOLAN_FUZZ=ON -DTIVOLAN_WITH_BENCH=OFF "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
echo "== build: $(($(date +%s) - started)) s"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0

for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  findings="$build/findings/$target"
  log="$build/fuzz-$target.log"
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  cp tests/fuzz/corpus/"$target"/* "$work"/
  start=$(date +%s)
  if ! "$build/tests/fuzz/fuzz_$target" -runs="${runs_of[$target]:-$runs}" \
    -max_len="${max_len[$target]}" \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$target FAILED after $(($(date +%s) - start)) s; log $log; input:" >&2
    ls -1d "$findings"/* >&2
    exit 1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf 'fuzz_%-20s %9s executions %5s s\n' "$target" "$execs" "$(($(date +%s) - start))"
done
echo "== all fuzz targets passed; total $(($(date +%s) - started)) s"
