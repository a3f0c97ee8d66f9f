#!/usr/bin/env bash
# Runs the window's tests that a GoogleTest filter names with the screen at <dpi> dots per inch:
# Wine takes the screen's resolution from the user's LogPixels, set in the prefix for this run
# and removed after it (the test runs alone, as every program started meanwhile would see it).
# Usage: AtDpi.sh <dpi> <prefix> <wine> <wine-run.sh> <program> <filter>
set -euo pipefail
dpi=$1 prefix=$2 wine=$3 run=$4 program=$5 filter=$6
export WINEPREFIX=$prefix WINEDEBUG=-all
key='HKCU\Control Panel\Desktop'
"$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
trap '"$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1' EXIT
TIVOLAN_EXPECTED_DPI=$dpi bash "$run" "$prefix" "$wine" "$program" --gtest_filter="$filter"
