#!/usr/bin/env bash
# Runs one Windows program of the cross build under Wine for ctest (the build's test emulator),
# in the build's own prefix, on the display it is given (none when DISPLAY is unset: the window
# tests need one) and with Wine's messages off.
# Usage: wine-run.sh <prefix> <wine> <program> [arguments...]
#
# On a loaded machine Wine has been seen to end a test program at once with a failure status
# before the program printed a single byte, and with its messages off, without a word of why. Our
# programs always print before they can fail (a GoogleTest program names what it runs first), so
# such a run never reached our code: it is started again, at most twice, saying so, with Wine's
# error messages on. A program that printed anything keeps its result, whatever it is.
set -uo pipefail
prefix=$1 wine=$2
shift 2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
debug=-all
for attempt in 1 2 3; do
  # Both streams pass through as they come (a test list must reach stdout alone) and are kept,
  # to tell whether anything was printed.
  {
    env WINEPREFIX="$prefix" WINEDEBUG="$debug" WINEDLLOVERRIDES=mscoree,mshtml= \
      DISPLAY="${DISPLAY:-}" \
      "$wine" "$@" 2>&1 1>&3 3>&- | tee "$err" >&2
  } 3>&1 | tee "$out"
  status=${PIPESTATUS[0]}  # Wine's own: with pipefail, the copies' succeed
  if ((status == 0)) || [[ -s $out || -s $err ]]; then
    exit "$status"
  fi
  echo "wine-run: Wine ended ${1##*/} with status $status before it printed anything" \
    "(attempt $attempt of 3)" >&2
  debug=fixme-all
done
exit "$status"
