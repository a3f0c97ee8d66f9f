#!/usr/bin/env bash
# Boots one guest for several end-to-end tests (tivolan_add_vm_test ... GUEST in CMakeLists.txt)
# and runs their scripts there one after the other, each as its own test would (guest-group.sh).
#
# Usage: run-guest-group.sh <group folder> [run-in-vm.sh options...] -- <test names...>
#   <group folder>/members/<name>   the test's time limit, guest script and arguments, one a line
#   <group folder>/work/<name>/     what the test's script leaves, its output.log and exit-status
#   <group folder>/status           run-in-vm.sh's exit status: whether the guest ran at all
#   TIVOLAN_E2E_ONLY="name ..."     runs only those tests' scripts; the others say they did not run
#
# Exit status: 0 once the guest has run the scripts, whatever their results, which each test
# gives with guest-group-result.sh (also when the guest ended early: the tests it gave no result
# fail there, with a pointer to this test's output, which holds the guest's console); 77 when the
# VM cannot run here; run-in-vm.sh's status when the guest ran no script at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

group_dir=$1
shift
options=()
while (($#)) && [[ $1 != -- ]]; do
  options+=("$1")
  shift
done
(($#)) && shift
(($#)) || {
  echo "run-guest-group: no tests given" >&2
  exit 2
}

work=$group_dir/work
# Nothing of an earlier run may pass for this one's: the results go before the guest starts, also
# when it then cannot start. run-in-vm.sh empties only a folder it has marked as its own.
rm -f "$group_dir/status"
if [[ -e $work/.tivolan-vm-work ]]; then
  find "$work" -mindepth 1 -delete
fi

status=0
bash "$here/run-in-vm.sh" "${options[@]}" --work "$work" "$here/guest-group.sh" "$group_dir" "$@" ||
  status=$?
echo "$status" >"$group_dir/status"
if ((status != 0)); then
  echo "run-guest-group: the guest ended with status $status"
fi
if ((status == 77)) || ! compgen -G "$work/*/exit-status" >/dev/null; then
  exit "$status"
fi
exit 0
