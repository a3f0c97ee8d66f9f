#!/usr/bin/env bash
# The first process of a test's namespaces in a shared guest (guest-group.sh): gives the test the
# fresh places a guest of its own would give it (init.sh) -- tmpfs on /tmp, /run, /var/tmp,
# /var/lib/udev, /root and /dev/shm, with the host folders under them that the guest must see put
# back -- then runs the test's script as run-in-vm.sh would and exits with its status.
# Usage: guest-isolated.sh <work folder> <guest script> [arguments...]
set -euo pipefail
work=$1
script=$2
shift 2

keep=
guest_work=
for word in $(</proc/cmdline); do
  case $word in
    tivolan.keep=*) keep=${word#tivolan.keep=} ;;
    tivolan.work=*) guest_work=${word#tivolan.work=} ;;
  esac
done

# The host folders under the places about to be covered are held aside on a tmpfs of our own.
covered=(/tmp /run /var/tmp /var/lib/udev /root)
mount -n -t tmpfs tmpfs /mnt
held=()
index=0
for path in ${keep//,/ } "$guest_work"; do
  for dir in "${covered[@]}"; do
    if [[ $path == "$dir"/* && -d $path ]]; then
      index=$((index + 1))
      mkdir "/mnt/$index"
      mount -n --rbind "$path" "/mnt/$index"
      held+=("$index:$path")
    fi
  done
done
for dir in "${covered[@]}"; do
  [[ -d $dir ]] && mount -n -t tmpfs -o mode=0755 tmpfs "$dir"
done
chmod 1777 /tmp /var/tmp
mount -n -t tmpfs tmpfs /dev/shm
for entry in "${held[@]}"; do
  path=${entry#*:}
  mkdir -p "$path"
  mount -n --move "/mnt/${entry%%:*}" "$path"
done
umount -n /mnt

export TIVOLAN_E2E_WORK=$work
cd "$PWD" 2>/dev/null || cd "$work"
# A child, not this namespace's first process: bash as a PID namespace's init gets no default
# signal handling, which a script's own kill and wait would notice.
status=0
/bin/bash "$script" "$@" || status=$?
exit "$status"
