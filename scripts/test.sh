#!/usr/bin/env bash
# Sets up, builds and runs every test: AddressSanitizer/UBSan build (with the VM storm),
# ThreadSanitizer build of the Qt-free code, the fuzzers, then the plain build, whose ctest run
# comes last.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DTIVOLAN_SANITIZE=address;undefined" -DTIVOLAN_WITH_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" -LE "e2e|fuzz"
# The real panel, instrumented, on the VM's kernel through a storm of unplugs and plugs: hidapi,
# udev and the kernel's HID stack behave there as on a desk, which no simulation reproduces.
echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the panel through the VM storm =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/e2e/lsan.supp:print_suppressions=0 \
  TIVOLAN_E2E_STORM_CYCLES=150 TIVOLAN_E2E_STORM_RSS_GROWTH_MIB=512 \
  ctest --test-dir build-asan -R '^e2e[.]storm$'

echo "== ThreadSanitizer (Qt-free code) =="
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTIVOLAN_SANITIZE=thread -DTIVOLAN_WITH_QT=OFF -DTIVOLAN_WITH_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" -LE "e2e|fuzz"

echo "== Fuzzing: libFuzzer targets, 1 000 000 runs each (clang, ASan + UBSan) =="
bash scripts/fuzz.sh

echo "== Plain build: every test =="
# Switched on explicitly: scripts/run.sh configures the same folder without tests.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DTIVOLAN_WITH_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs"
