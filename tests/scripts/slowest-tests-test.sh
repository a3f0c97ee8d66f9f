#!/usr/bin/env bash
# scripts/slowest-tests.sh over a made-up ctest log longer than a pipe holds: it must print the
# slowest tests in order and succeed, as a whole CI run fails with it.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Testing/Temporary"
awk 'BEGIN {
  for (i = 0; i < 20000; i++) {
    printf "%d/20000 Test: t%d\n", i + 1, i
    printf "Test time = %d.5 sec\n", (i == 4242) ? 9999 : (i == 17) ? 8888 : i % 977
  }
}' >"$work/Testing/Temporary/LastTest.log"
status=0
output=$(bash "$script" "$work" 2) || status=$?
expected=$'-- The 2 slowest tests of this run (seconds):\n   9999.5  t4242\n   8888.5  t17'
if ((status != 0)) || [[ $output != "$expected" ]]; then
  echo "FAIL: exit $status, output:" >&2
  echo "$output" >&2
  exit 1
fi
echo "ok: the 2 slowest of 20000 tests, exit 0"
