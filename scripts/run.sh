#!/usr/bin/env bash
# Sets up, builds and starts the Tivolan panel.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run
# The panel only: no tests, no benchmarks, so none of their packages are needed.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DTIVOLAN_WITH_BENCH=OFF
cmake --build build --target tivolan

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: starting the panel under xvfb-run (nothing will be visible)."
  exec xvfb-run -a build/app/tivolan
fi
exec build/app/tivolan
