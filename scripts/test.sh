#!/usr/bin/env bash
# Sets up, builds and runs every test: AddressSanitizer/UBSan build (with the VM storm),
# ThreadSanitizer build of the Qt-free code, the fuzzers, the Windows cross build under Wine, the
# Debian packages' checks, then the plain build, whose ctest run comes last. Every build treats
# a warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

# Each step says how long it took, and the run how long it took in all, also when a step fails.
step_name=
step_start=$SECONDS
end_step() {
  [[ -n $step_name ]] && echo "== $step_name: $((SECONDS - step_start)) s =="
  step_name=
}
step() {
  end_step
  step_name=$1
  step_start=$SECONDS
  echo "== $1 =="
}
trap 'status=$?; end_step; echo "== The whole run: $SECONDS s (exit $status) =="' EXIT

# run_ctest <build folder> [ctest arguments...]: ctest, then its ten slowest tests, also when one
# fails.
run_ctest() {
  local build=$1 status=0
  shift
  ctest --test-dir "$build" "$@" || status=$?
  bash scripts/slowest-tests.sh "$build" 10
  return "$status"
}

# Every compiler call goes through ccache when it is installed (scripts/setup.sh installs it), with
# its cache in ~/.cache/ccache: a fresh clone on a machine that ran this before compiles little, a
# fresh machine everything. It hands back the object the same compiler made of the same
# preprocessed source with the same options, so it changes nothing a build proves, sanitizers
# included; the second build of scripts/check-package.sh, which proves reproducibility, compiles
# without it (see there).
# A clone in another folder hits too: paths under the checkout are hashed relative to it, and the
# file-prefix maps, which name the folders, are left out of the hash because they exist to make
# the objects of two folders the same bytes.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=20G \
    CCACHE_IGNOREOPTIONS='-ffile-prefix-map=*'
fi

# Line tables only (-g1): file and line in every sanitizer report and debugger backtrace, for
# less of the compile and link time than full debugging information takes.
debug_info=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DTIVOLAN_SANITIZE=address;undefined" -DTIVOLAN_WITH_BENCH=OFF -DTIVOLAN_WERROR=ON \
  "${debug_info[@]}"
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build-asan -j "$jobs" -LE "e2e|fuzz"
# The real panel, instrumented, on the VM's kernel through a storm of unplugs and plugs: hidapi,
# udev and the kernel's HID stack behave there as on a desk, which no simulation reproduces.
step "AddressSanitizer + UndefinedBehaviorSanitizer: the panel through the VM storm"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/e2e/lsan.supp:print_suppressions=0 \
  TIVOLAN_E2E_STORM_CYCLES=150 TIVOLAN_E2E_STORM_RSS_GROWTH_MIB=512 \
  run_ctest build-asan -R '^e2e[.]storm$'

step "ThreadSanitizer (Qt-free code)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTIVOLAN_SANITIZE=thread -DTIVOLAN_WITH_QT=OFF -DTIVOLAN_WITH_BENCH=OFF -DTIVOLAN_WERROR=ON \
  "${debug_info[@]}"
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -j "$jobs" -LE "e2e|fuzz"

step "Fuzzing: libFuzzer targets, 1 000 000 runs each (clang, ASan + UBSan)"
bash scripts/fuzz.sh "${debug_info[@]}"

# The Qt-free parts and the Windows window cross-built for Windows, with the installer; their
# tests run under Wine in a fresh prefix of the build's own. Wine's own services (the HID bus
# driver among them) are started once, outside ctest, and kept up by a persistent wineserver:
# started by a test, they would hold on to that test's output pipe, and ctest would wait for them.
# The window's tests draw and read their pixels back: Wine gets a virtual display of its own.
step "MinGW-w64 cross build under Wine"
cmake -S . -B build-mingw -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake -DTIVOLAN_WERROR=ON \
  "${debug_info[@]}"
cmake --build build-mingw -j "$jobs"
(
  export WINEPREFIX=$PWD/build-mingw/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  display_number=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_number" 2>/dev/null &
  xvfb_pid=$!
  trap 'wineserver -k; kill "$xvfb_pid"; rm -f "$display_number"' EXIT
  for ((wait = 0; wait < 300; wait++)); do
    [[ -s $display_number ]] && break
    sleep 0.1
  done
  [[ -s $display_number ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(<"$display_number")
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # No window manager runs on the virtual display: Wine would wait two seconds for one each time
  # a window goes away.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  wineserver -p
  wineboot >/dev/null 2>&1
  run_ctest build-mingw -j "$jobs"
)

# The Debian packages as the README builds them, twice, in two folders: lintian, AppStream, the
# desktop entry, the manual pages, hardening, and the same bytes from both builds.
step "Debian packages: built twice and checked"
bash scripts/check-package.sh build-package-check

step "Plain build: every test"
# Switched on explicitly: scripts/run.sh configures the same folder without tests. The Windows
# build above, with its Wine prefix, gives e2e.wine its programs.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DTIVOLAN_WITH_BENCH=ON -DTIVOLAN_WERROR=ON -DTIVOLAN_E2E_WINDOWS_BUILD="$PWD/build-mingw" \
  "${debug_info[@]}"
cmake --build build -j "$jobs"
# e2e.bench measures nothing for CI, which only needs each of its measurements to run: once each.
# The end-to-end tests that share a guest boot it once, in e2e.guest.main (tests/e2e/CMakeLists.txt).
TIVOLAN_E2E_BENCH_RUNS=1 run_ctest build -j "$jobs"
end_step
