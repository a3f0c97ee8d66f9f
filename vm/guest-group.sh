#!/usr/bin/env bash
# Inside the guest (run-guest-group.sh): runs several tests' scripts one after the other, each as
# run-in-vm.sh would run it alone in a fresh guest: under its own time limit, with
# TIVOLAN_E2E_WORK a folder of its own, in namespaces of its own (guest-isolated.sh). When a
# script ends, so has every process it started, and its /tmp, /run, network and host name are
# gone; what it leaves in the kernel (a generator's HID device) is checked before the next starts.
# Usage: guest-group.sh <group folder> <test names...>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
group_dir=$1
shift
timeout_status=124
only=" ${TIVOLAN_E2E_ONLY:-} "

# The generators' HID devices: the kernel removes them when their processes end.
hid_devices() {
  local device
  for device in /sys/bus/hid/devices/*; do
    [[ -e $device ]] && echo "${device##*/}"
  done
}

left_behind=
for name in "$@"; do
  result=$TIVOLAN_E2E_WORK/$name
  mkdir -p "$result"
  if [[ -n ${TIVOLAN_E2E_ONLY:-} && $only != *" $name "* ]]; then
    echo "not in TIVOLAN_E2E_ONLY" >"$result/not-run"
    continue
  fi
  mapfile -t member <"$group_dir/members/$name"
  limit_s=${member[0]}
  script=${member[1]}
  echo "guest-group: == $name: $script (limit $limit_s s)"
  if [[ -n $left_behind ]]; then
    echo "guest-group: FAILED: not run, an earlier test left HID devices behind: $left_behind" |
      tee "$result/output.log"
    echo 1 >"$result/exit-status"
    continue
  fi
  start=$EPOCHREALTIME
  # The script is its namespace's first process's child: when the time limit ends unshare, the
  # kernel ends the namespace's every process.
  timeout -k 5 "$limit_s" unshare --mount --pid --net --uts --ipc --fork --kill-child \
    --mount-proc /bin/bash "$here/guest-isolated.sh" "$result" "${member[@]:1}" 2>&1 |
    tee "$result/output.log"
  status=${PIPESTATUS[0]}
  took=$(((${EPOCHREALTIME/./} - ${start/./}) / 1000000))
  if ((status == timeout_status)); then
    echo "guest-group: the guest script exceeded its $limit_s s" | tee -a "$result/output.log"
  fi
  # Its processes are gone with its namespace, and their devices with them; a device that stays
  # would be found by the next test's script.
  for ((wait = 0; wait < 100; wait++)); do
    [[ -z $(hid_devices) ]] && break
    sleep 0.1
  done
  left_behind=$(hid_devices | tr '\n' ' ')
  if [[ -n $left_behind ]]; then
    echo "guest-group: $name left HID devices behind: $left_behind" | tee -a "$result/output.log"
    ((status)) || status=1
  fi
  echo "$name: status $status after $took s" >"$result/summary"
  echo "$status" >"$result/exit-status"
  echo "guest-group: == $name: status $status after $took s"
done
sync
exit 0
