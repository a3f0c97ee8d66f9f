#!/usr/bin/env bash
# The running program as a screen reader sees it: starts the panel under Xvfb on its own session
# bus, with the accessibility bus that at-spi2-core activates, and reads the panel's tree through
# pyatspi (atspi_tree.py).
#   AtspiTreeTest.sh <tivolan program>
# Exit status: 0 the tree is as expected, 1 it is not, 77 the bus or the display cannot run here
# (with CI=true that is a failure: CI must never skip it silently).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Debian's Python, which python3-pyatspi is installed for, whatever python3 comes first in PATH.
python=/usr/bin/python3

skip() {
  if [[ "${CI:-}" == "true" ]]; then
    echo "FAIL (CI): cannot run the accessibility bus test: $1" >&2
    exit 1
  fi
  echo "SKIP: cannot run the accessibility bus test: $1" >&2
  exit 77
}

if [[ "${1:-}" != "--on-session-bus" ]]; then
  program=${1:?usage: AtspiTreeTest.sh <tivolan program>}
  command -v Xvfb >/dev/null || skip "Xvfb is missing (package xvfb)"
  command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (package dbus)"
  [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi-bus-launcher is missing (package at-spi2-core)"
  "$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is missing (package python3-pyatspi)"
  # A runtime folder of this run's own, for the session bus and everything it starts: without
  # one, the accessibility bus puts its socket in the user's ~/.cache/at-spi/, where a run beside
  # this one (another build's tests) replaces it and removes it when it ends.
  work=$(mktemp -d)
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime TIVOLAN_ATSPI_WORK=$work
  exec dbus-run-session -- bash "$0" --on-session-bus "$program"
fi
program=$2

work=$TIVOLAN_ATSPI_WORK
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 300); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
[[ -s "$work/display" ]] || skip "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# The session bus activates the accessibility bus (org.a11y.Bus) for whoever asks first; asking
# here tells whether it can start at all.
if ! busctl --user call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress >/dev/null 2>&1 &&
  ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1; then
  skip "the accessibility bus (org.a11y.Bus) cannot be started on a session bus"
fi

# Qt's bridge to AT-SPI is on whether or not the desktop says a screen reader runs.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/program.log" 2>&1 &
pids+=($!)

if ! "$python" "$here/atspi_tree.py"; then
  echo "--- the program's output:" >&2
  cat "$work/program.log" >&2
  exit 1
fi
