#!/bin/busybox sh
# shellcheck shell=dash
# The end-to-end VM's init: reach the host's root filesystem over 9p, read-only, give it the
# writable places a running system needs on tmpfs, mount the shared work directory read-write at
# its host path, and switch to the host's root to run the job that run-in-vm.sh left there.
# The job runs the host's own binaries, unchanged.

/bin/busybox --install -s /bin
export PATH=/bin

mount -t devtmpfs devtmpfs /dev
# The initramfs has no console node, so the kernel started us without one.
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys

fail() {
  echo "vm-init: $*"
  poweroff -f
}

for module in $(cat /modules.order); do
  insmod "/lib/modules/$module.ko" || fail "cannot load $module"
done

work=
keep=
for word in $(cat /proc/cmdline); do
  case $word in
    tivolan.work=*) work=${word#tivolan.work=} ;;
    tivolan.keep=*) keep=${word#tivolan.keep=} ;;
  esac
done
[ -n "$work" ] || fail "no tivolan.work= on the kernel command line"

ninep="trans=virtio,version=9p2000.L,msize=262144"
# The host's root does not change while a test runs, so the guest may cache it freely.
mount -t 9p -o "$ninep,ro,cache=loose" hostroot /newroot || fail "cannot mount the host's root"
uptime() { cut -d' ' -f1 /newroot/proc/uptime; }
mount --move /dev /newroot/dev
mount --move /proc /newroot/proc
mount --move /sys /newroot/sys
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts devpts /newroot/dev/pts
mount -t tmpfs tmpfs /newroot/dev/shm
# The links a full system's init makes; bash's process substitution needs /dev/fd.
ln -s /proc/self/fd /newroot/dev/fd
ln -s /proc/self/fd/0 /newroot/dev/stdin
ln -s /proc/self/fd/1 /newroot/dev/stdout
ln -s /proc/self/fd/2 /newroot/dev/stderr
# The host's directories that the tmpfs mounts below would hide (a checkout or a build tree under
# /tmp) are held aside first and put back after them.
held=0
held_list=
for path in $(echo "$keep" | tr ',' ' '); do
  case $path in
    /tmp/* | /run/* | /var/tmp/* | /var/lib/udev/* | /root/*) ;;
    *) continue ;;
  esac
  [ -d "/newroot$path" ] || continue
  held=$((held + 1))
  mkdir -p "/held/$held"
  mount --bind "/newroot$path" "/held/$held" || fail "cannot hold $path aside"
  held_list="$held_list $held:$path"
done
for dir in /tmp /run /var/tmp /var/lib/udev /root; do
  [ -d "/newroot$dir" ] && mount -t tmpfs -o mode=0755 tmpfs "/newroot$dir"
done
chmod 1777 /newroot/tmp /newroot/var/tmp
for entry in $held_list; do
  path=${entry#*:}
  mkdir -p "/newroot$path"
  mount --move "/held/${entry%%:*}" "/newroot$path" || fail "cannot put $path back"
done
# After the tmpfs mounts, so that a work directory under /tmp stays visible.
mkdir -p "/newroot$work"
mount -t 9p -o "$ninep,cache=mmap" work "/newroot$work" || fail "cannot mount the work directory"

echo "vm-init: ready after $(uptime) s of guest uptime"
# The host's root becomes the guest's root, not a chroot: udevadm and other systemd tools refuse
# to work in a chroot. The job written by run-in-vm.sh then runs as PID 1 and powers off.
exec env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
  TERM=dumb switch_root /newroot /bin/bash "$work/job.sh"
