#!/usr/bin/env bash
# One test of a shared guest (run-guest-group.sh): prints what its script printed in the guest
# and exits with its status. Usage: guest-group-result.sh <group folder> <test name>
set -euo pipefail
group_dir=$1
name=$2
result=$group_dir/work/$name
group_test=e2e.guest.${group_dir##*/}

if [[ -f $result/output.log ]]; then
  cat "$result/output.log"
fi
if [[ -f $result/exit-status ]]; then
  status=$(<"$result/exit-status")
  [[ -f $result/summary ]] && echo "guest-group: in $group_test: $(<"$result/summary")"
  exit "$status"
fi
guest_status=$(cat "$group_dir/status" 2>/dev/null || echo none)
if [[ $guest_status == 77 ]]; then
  # run-in-vm.sh never skips with CI=true: it fails, and so does this test below.
  echo "guest-group: SKIPPED: the guest could not run here (see $group_test)"
  exit 77
fi
if [[ -f $result/not-run ]]; then
  echo "guest-group: $name did not run: $(<"$result/not-run")"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi
echo "guest-group: FAILED: the guest gave no result for $name (status of $group_test:" \
  "$guest_status; its output has the guest's console)"
exit 1
