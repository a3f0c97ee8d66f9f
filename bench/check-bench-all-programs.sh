#!/usr/bin/env bash
# Whether every program tivolan_bench_all runs is among the targets it depends on, so that
# bench/run.sh, which builds only tivolan_bench_all, builds them all.
# Usage: check-bench-all-programs.sh <BenchAll.cpp> <tivolan_bench_all's dependencies...>
set -euo pipefail
source=$1
shift
declare -A built=()
for target in "$@"; do
  built[$target]=1
done

# The tables of programs: {"<path under bench/>", "<arguments>", "<prefix>"}.
mapfile -t programs < <(sed -n 's/^ *{"\([^"]*\)", "[^"]*", "[^"]*"},.*/\1/p' "$source" | sort -u)
if ((${#programs[@]} == 0)); then
  echo "FAIL: no program found in $source: has the form of its tables changed?" >&2
  exit 1
fi
missing=0
for program in "${programs[@]}"; do
  target=${program##*/}
  if [[ -n ${built[$target]:-} ]]; then
    echo "ok: $program is built with tivolan_bench_all"
  else
    echo "FAIL: tivolan_bench_all runs $program, but $target is not among its dependencies" >&2
    missing=$((missing + 1))
  fi
done
((missing == 0))
