#!/usr/bin/env bash
# Prints the slowest tests of a build folder's last ctest run (Testing/Temporary/LastTest.log),
# and how long each test of a shared VM guest took inside it (its own ctest time only reads the
# result back).
# Usage: slowest-tests.sh <build folder> [how many, default 10]
set -euo pipefail
build=$1
count=${2:-10}
log=$build/Testing/Temporary/LastTest.log
[[ -f $log ]] || {
  echo "(no ctest run in $build)"
  exit 0
}
echo "-- The $count slowest tests of this run (seconds):"
# A test's block starts with "<n>/<total> Test: <name>" and ends with "Test time = <s> sec".
# sed reads the whole list where head would stop early: sort, still writing, would die of
# SIGPIPE, and pipefail would fail the run for it.
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /^Test time = / && name != "" { printf "%9.1f  %s\n", $4, name; name = "" }' "$log" |
  sort -rn | sed -n "1,${count}p"
for guest in "$build"/e2e-guests/*/; do
  guest=$(basename "$guest")
  grep -q "^[0-9]*/[0-9]* Test: e2e[.]guest[.]$guest\$" "$log" || continue
  for summary in "$build/e2e-guests/$guest"/work/*/summary; do
    if [[ -f $summary ]]; then
      echo "-- In the shared guest e2e.guest.$guest: $(<"$summary")"
    fi
  done
done
