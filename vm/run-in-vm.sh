#!/usr/bin/env bash
# Runs a script inside a QEMU guest that boots Debian's kernel (with its real HID stack: uhid,
# hidraw, udev) over this machine's own root filesystem, and returns the script's exit status.
#
# Usage: run-in-vm.sh [options] <guest-script> [arguments...]
#   --cache DIR     where the uncompressed kernel and the initramfs are kept; built when missing
#                   or out of date (default: $TIVOLAN_VM_CACHE, else ./vm-cache)
#   --work DIR      directory shared read-write with the guest, at the same path inside it; the
#                   guest script's results go there. Emptied first. (default: DIR/work of --cache)
#   --timeout SEC   time limit of the guest script (default 120); boot and shutdown get 60 s more
#   --memory MB     guest memory (default 512)
#   --kernel VER    kernel version to boot (default: the newest under /boot with a uhid module)
#   --cpu MODEL     QEMU's CPU model (default max); Wine needs max,-smap,-smep (see e2e.wine)
#
# The guest sees the host's root read-only, with tmpfs on /tmp, /run, /var/tmp, /root and
# /dev/shm. The script runs as root under bash, in the directory run-in-vm.sh was called from
# (the work directory if that is hidden in the guest), with
#   TIVOLAN_E2E_WORK  the work directory
#   TIVOLAN_E2E_LIB   guest-lib.sh, the helpers for guest scripts (udevd, test user, waiting)
# and every other TIVOLAN_E2E_* variable set where run-in-vm.sh was called (a guest script's
# settings), and ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS. Its output is printed as it runs, together with the guest console, and kept in
# <work>/console.log.
#
# Exit status: the guest script's; 124 when it or the VM timed out; 77 when the VM cannot run on
# this machine (QEMU, busybox or a suitable kernel missing) -- but when CI=true a missing VM is a
# failure (1): CI must never skip these tests silently.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
skip_status=77
timeout_status=124
# Boot and shutdown under emulation, on a host that may be busy.
boot_margin_s=180

cache_dir=${TIVOLAN_VM_CACHE:-$PWD/vm-cache}
work_dir=
# Host directories the guest must see although they lie under a place the guest covers with
# tmpfs (a checkout or a build tree under /tmp): the guest script's own directory and --keep.
keep_dirs=()
script_timeout_s=120
memory_mb=512
kernel_version=
cpu_model=max

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
}

while (($#)); do
  case $1 in
    --cache) cache_dir=$2 && shift 2 ;;
    --work) work_dir=$2 && shift 2 ;;
    --timeout) script_timeout_s=$2 && shift 2 ;;
    --memory) memory_mb=$2 && shift 2 ;;
    --kernel) kernel_version=$2 && shift 2 ;;
    --cpu) cpu_model=$2 && shift 2 ;;
    --keep) keep_dirs+=("$(realpath "$2")") && shift 2 ;;
    -h | --help) usage ;;
    --) shift && break ;;
    -*) echo "run-in-vm: unknown option $1" >&2 && usage ;;
    *) break ;;
  esac
done
(($#)) || usage
guest_script=$(realpath "$1")
shift
keep_dirs+=("$(dirname "$guest_script")")
keep_list=$(IFS=, && echo "${keep_dirs[*]}")
if [[ $keep_list =~ [[:space:]] ]]; then
  echo "run-in-vm: kept directories must not contain spaces: $keep_list" >&2
  exit 2
fi
work_dir=${work_dir:-$cache_dir/work}

cannot_run() {
  if [[ ${CI:-} == true ]]; then
    echo "run-in-vm: FAILED: the end-to-end VM cannot run here: $*"
    echo "run-in-vm: CI=true, so this is a failure rather than a skip (scripts/setup.sh"
    echo "run-in-vm: installs qemu-system-x86, linux-image-amd64, busybox-static, xz-utils)."
    exit 1
  fi
  echo "run-in-vm: SKIPPED: the end-to-end VM cannot run here: $*"
  echo "run-in-vm: to run it, install qemu-system-x86, linux-image-amd64, busybox-static and"
  echo "run-in-vm: xz-utils."
  exit "$skip_status"
}

elapsed_since() {
  awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $1 }"
}

# The newest installed kernel whose modules include uhid.
pick_kernel() {
  local vmlinuz version
  for vmlinuz in $(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -rV); do
    version=${vmlinuz#/boot/vmlinuz-}
    if [[ -r $vmlinuz ]] && grep -q '/uhid\.ko' "/lib/modules/$version/modules.dep" 2>/dev/null; then
      echo "$version"
      return 0
    fi
  done
  return 1
}

for tool in qemu-system-x86_64 busybox xz flock timeout; do
  command -v "$tool" >/dev/null || cannot_run "$tool is not installed"
done
if [[ -z $kernel_version ]]; then
  kernel_version=$(pick_kernel) || cannot_run "no kernel under /boot with a uhid module"
fi
[[ -r /boot/vmlinuz-$kernel_version ]] || cannot_run "/boot/vmlinuz-$kernel_version is missing"
[[ -f $guest_script ]] || {
  echo "run-in-vm: no such guest script: $guest_script" >&2
  exit 2
}

# --- kernel and initramfs, rebuilt when their inputs change ------------------------------------
mkdir -p "$cache_dir"
cache_dir=$(realpath "$cache_dir")
image_dir=$cache_dir/$kernel_version
image_inputs() {
  sha256sum "$here/build-vm-image.sh" "$here/init.sh"
  stat -L -c '%n %s %Y' /boot/vmlinuz-"$kernel_version" "/lib/modules/$kernel_version/modules.dep" \
    "$(command -v busybox)"
}
wanted_stamp=$(image_inputs | sha256sum | cut -d' ' -f1)
(
  # Several tests may start at once: one builds, the others wait for it.
  flock 9
  if [[ $(cat "$image_dir/stamp" 2>/dev/null) != "$wanted_stamp" ]]; then
    echo "run-in-vm: building the VM image for $kernel_version in $image_dir"
    build_start=$(date +%s.%N)
    bash "$here/build-vm-image.sh" "$cache_dir" "$kernel_version"
    echo "$wanted_stamp" >"$image_dir/stamp"
    echo "run-in-vm: VM image built in $(elapsed_since "$build_start") s"
  fi
) 9>"$cache_dir/.lock"

# --- the work directory ------------------------------------------------------------------------
# Emptied only when it is ours (marked) or empty, so a mistyped --work cannot wipe anything else.
work_marker=.tivolan-vm-work
mkdir -p "$work_dir"
work_dir=$(realpath "$work_dir")
if [[ $work_dir =~ [[:space:]] ]]; then
  echo "run-in-vm: the work directory's path must not contain spaces: $work_dir" >&2
  exit 2
fi
if [[ -e $work_dir/$work_marker ]]; then
  find "$work_dir" -mindepth 1 -delete
elif [[ -n $(ls -A "$work_dir") ]]; then
  echo "run-in-vm: refusing to empty $work_dir: it is not empty and not a VM work directory" >&2
  exit 2
fi
touch "$work_dir/$work_marker"

quoted_args=$(printf ' %q' "$@")
q_work=$(printf %q "$work_dir")
# Settings of guest scripts (TIVOLAN_E2E_<NAME>, e.g. TIVOLAN_E2E_STORM_SEED) and of the
# sanitizers of an instrumented build pass through.
passed_env=
for name in "${!TIVOLAN_E2E_@}" ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [[ -n ${!name+set} ]] || continue
  [[ $name == TIVOLAN_E2E_WORK || $name == TIVOLAN_E2E_LIB ]] && continue
  passed_env+="export $name=$(printf %q "${!name}")"$'\n'
done
cat >"$work_dir/job.sh" <<EOF
# Written by run-in-vm.sh: the guest's PID 1 once init has switched to the host's root.
export TIVOLAN_E2E_WORK=$q_work
export TIVOLAN_E2E_LIB=$(printf %q "$here/guest-lib.sh")
export CI=$(printf %q "${CI:-}")
$passed_env# Relative paths in the arguments mean what they meant where run-in-vm.sh was called.
cd $(printf %q "$PWD") 2>/dev/null || cd $q_work
timeout -k 5 $script_timeout_s /bin/bash $(printf %q "$guest_script")$quoted_args
status=\$?
echo "\$status" >$q_work/exit-status
echo "vm-init: job ended with status \$status after \$(cut -d' ' -f1 /proc/uptime) s of guest uptime"
sync
exec $(printf %q "$(command -v busybox)") poweroff -f
EOF

# --- boot --------------------------------------------------------------------------------------
# shellcheck disable=SC2054 # the commas separate QEMU's sub-options
qemu=(
  qemu-system-x86_64
  -nodefaults -no-user-config -display none -monitor none -serial stdio -no-reboot
  # /dev/kvm here is a paravirtual KVM on which Debian's kernel hangs: software emulation only.
  -accel tcg,thread=multi -cpu "$cpu_model" -smp 2 -m "$memory_mb"
  -kernel "$image_dir/vmlinux" -initrd "$image_dir/initramfs.cpio"
  -append "console=ttyS0 loglevel=3 panic=-1 tivolan.work=$work_dir tivolan.keep=$keep_list"
  -virtfs local,path=/,mount_tag=hostroot,readonly=on,security_model=none,multidevs=remap
  -virtfs "local,path=$work_dir,mount_tag=work,security_model=none"
)
start=$(date +%s.%N)
set +e
timeout -k 5 $((script_timeout_s + boot_margin_s)) "${qemu[@]}" </dev/null 2>&1 |
  tr -d '\r' | tee "$work_dir/console.log"
qemu_status=${PIPESTATUS[0]}
set -e
wall_s=$(elapsed_since "$start")

# --- result ------------------------------------------------------------------------------------
ready_s=$(sed -n 's/^vm-init: ready after \([0-9.]*\) s.*/\1/p' "$work_dir/console.log")
ended_s=$(sed -n 's/^vm-init: job ended with status [0-9]* after \([0-9.]*\) s.*/\1/p' \
  "$work_dir/console.log")
if [[ -n $ready_s && -n $ended_s ]]; then
  printf 'run-in-vm: boot to job %.1f s (guest uptime), job %.1f s, wall time %.1f s\n' \
    "$ready_s" "$(awk "BEGIN { print $ended_s - $ready_s }")" "$wall_s"
else
  printf 'run-in-vm: wall time %.1f s (the guest did not report its timings)\n' "$wall_s"
fi

if [[ -f $work_dir/exit-status ]]; then
  status=$(cat "$work_dir/exit-status")
  if ((status == timeout_status)); then
    echo "run-in-vm: the guest script exceeded its $script_timeout_s s"
  fi
  exit "$status"
fi
if ((qemu_status == timeout_status)); then
  echo "run-in-vm: the VM did not finish within $((script_timeout_s + boot_margin_s)) s: killed"
  exit "$timeout_status"
fi
echo "run-in-vm: the guest ended without an exit status (QEMU status $qemu_status)"
exit 1
