#!/usr/bin/env bash
# tivolan-response-demo.exe run as a test rig runs it: the range on its command line, --start,
# the three files and --quit. It must end by itself with status 0, the CSV holding each step of
# the range, the PNG and the SVG the plot; a step count it refuses ends it with status 2 at once.
# Usage: UnattendedRunTest.sh <prefix> <wine> <tivolan-response-demo.exe> <scratch folder>
set -euo pipefail
prefix=$1 wine=$2 demo=$3 scratch=$4
run=$(dirname "$0")/../../cmake/windows/wine-run.sh
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# Wine maps the whole file system on drive Z:.
windows() { echo "Z:${1//\//\\}"; }

status=0
bash "$run" "$prefix" "$wine" "$demo" --from 50 --to 15000 --steps 7 --settle 10 --start \
  --csv "$(windows "$scratch/steps.csv")" --png "$(windows "$scratch/plot.png")" \
  --svg "$(windows "$scratch/plot.svg")" --quit 2>"$scratch/stderr" || status=$?
cat "$scratch/stderr"
((status == 0)) || fail "status $status, not 0"
# Windows' text mode ends the program's lines with CR LF.
tr -d '\r' <"$scratch/stderr" | grep -qx 'tivolan-response: Measured 7 steps.' || fail "no word of the 7 steps"
rows=$(wc -l <"$scratch/steps.csv" || echo 0)
((rows == 8)) || fail "the CSV has $rows lines, not a header and 7 steps"
first=$(sed -n 2p "$scratch/steps.csv" | cut -d, -f1,2)
last=$(sed -n 8p "$scratch/steps.csv" | cut -d, -f1,2)
echo "first step: $first; last step: $last"
[[ $first == 1,49.9* ]] || fail "the first step is not at 50 Hz: $first"
[[ $last == 7,1499[0-9].* ]] || fail "the last step is not at 15 kHz: $last"
[[ $(head -c 8 "$scratch/plot.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  fail "plot.png is no PNG"
grep -q '<svg' "$scratch/plot.svg" || fail "plot.svg is no SVG"

status=0
bash "$run" "$prefix" "$wine" "$demo" --steps 1 --start --quit 2>"$scratch/stderr" || status=$?
cat "$scratch/stderr"
((status == 2)) || fail "a refused --steps ended with status $status, not 2"
grep -q -- '--steps: "1" is not between 2 and 1000' "$scratch/stderr" || fail "no word of why"

((failures == 0)) || exit 1
echo "unattended run OK"
