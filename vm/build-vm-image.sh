#!/usr/bin/env bash
# Builds what the end-to-end VM boots, into <cache-dir>/<kernel-version>/:
#   vmlinux         the uncompressed kernel, taken out of /boot/vmlinuz-<version> (QEMU boots an
#                   ELF kernel through its PVH entry, which skips the decompressor: ~6 s less
#                   under software emulation)
#   initramfs.cpio  busybox, our init and the virtio/9p modules it needs to reach the host's root
# Usage: build-vm-image.sh <cache-dir> <kernel-version>
# Everything after the 9p mount (uhid, hid-generic, udev) comes from the host's root filesystem,
# whose /lib/modules holds the same kernel's modules.
set -euo pipefail

cache_dir=$1
kernel_version=$2
here=$(cd "$(dirname "$0")" && pwd)

vmlinuz=/boot/vmlinuz-$kernel_version
module_dir=/lib/modules/$kernel_version
busybox=$(command -v busybox)
# The 9p client over virtio is all the initramfs needs; the rest loads from the host's root.
initramfs_modules=(virtio_pci 9pnet_virtio 9p)

out_dir=$cache_dir/$kernel_version
staging=$(mktemp -d "$cache_dir/.staging.XXXXXX")
trap 'rm -rf "$staging"' EXIT

# --- the uncompressed kernel -------------------------------------------------------------------
# A bzImage is a small decompressor followed by the compressed ELF kernel. Find each place where a
# known compressed stream could start, unpack from there, and keep the first result that is ELF.
unpack_from() {
  local offset=$1 tool=$2
  tail -c "+$((offset + 1))" "$vmlinuz" | $tool 2>/dev/null >"$staging/vmlinux" || true
  [[ $(head -c 4 "$staging/vmlinux" | od -An -tx1 | tr -d ' \n') == 7f454c46 ]]
}

extract_vmlinux() {
  local signature tool offset
  # signature (as grep -P bytes) and the tool that unpacks a stream starting with it
  local formats=(
    '\xfd7zXZ\x00|xz -dc'
    '\x1f\x8b\x08|gzip -dc'
    '\x28\xb5\x2f\xfd|zstd -dc'
    '\x5d\x00\x00\x00|xz -dc --format=lzma'
    'BZh|bzip2 -dc'
    '\x02\x21\x4c\x18|lz4 -dc'
  )
  for format in "${formats[@]}"; do
    signature=${format%%|*}
    tool=${format#*|}
    command -v "${tool%% *}" >/dev/null || continue
    for offset in $(LC_ALL=C grep -aboP "$signature" "$vmlinuz" | cut -d: -f1); do
      if unpack_from "$offset" "$tool"; then
        return 0
      fi
    done
  done
  echo "build-vm-image: no ELF kernel found inside $vmlinuz" >&2
  return 1
}

# --- the initramfs -----------------------------------------------------------------------------
# modules.dep lists every module's full set of dependencies, so loading each dependency (after
# its own) before the module gives a working order.
declare -A module_path_of=()
declare -A module_deps_of=()
load_order=()
declare -A queued=()

read_modules_dep() {
  local key deps name
  while IFS=: read -r key deps; do
    name=${key##*/}
    name=${name%%.ko*}
    name=${name//-/_}
    module_path_of[$name]=$key
    module_deps_of[$name]=$deps
  done <"$module_dir/modules.dep"
}

queue_module() {
  local name=${1//-/_} dep dep_name
  [[ -n ${queued[$name]:-} ]] && return 0
  if [[ -z ${module_path_of[$name]:-} ]]; then
    # Built into the kernel: nothing to load.
    grep -qE "/${name//_/[-_]}\.ko$" "$module_dir/modules.builtin" && return 0
    echo "build-vm-image: module $name not found for $kernel_version" >&2
    return 1
  fi
  for dep in ${module_deps_of[$name]}; do
    dep_name=${dep##*/}
    queue_module "${dep_name%%.ko*}"
  done
  queued[$name]=1
  load_order+=("$name")
}

copy_module() {
  local name=$1 source=$module_dir/${module_path_of[$1]}
  local target=$staging/root/lib/modules/$name.ko
  # busybox insmod reads plain .ko files only.
  case $source in
    *.ko) cp "$source" "$target" ;;
    *.ko.xz) xz -dc "$source" >"$target" ;;
    *.ko.gz) gzip -dc "$source" >"$target" ;;
    *.ko.zst) zstd -qdc "$source" >"$target" ;;
    *) echo "build-vm-image: unknown module format $source" >&2 && return 1 ;;
  esac
}

build_initramfs() {
  local root=$staging/root name
  mkdir -p "$root"/{bin,dev,proc,sys,newroot,lib/modules}
  cp "$busybox" "$root/bin/busybox"
  cp "$here/init.sh" "$root/init"
  chmod 755 "$root/init" "$root/bin/busybox"
  read_modules_dep
  for name in "${initramfs_modules[@]}"; do
    queue_module "$name"
  done
  for name in "${load_order[@]}"; do
    copy_module "$name"
  done
  printf '%s\n' "${load_order[@]}" >"$root/modules.order"
  (cd "$root" && find . -mindepth 1 | LC_ALL=C sort | "$busybox" cpio -o -H newc -R 0:0) \
    >"$staging/initramfs.cpio"
}

extract_vmlinux
build_initramfs
mkdir -p "$out_dir"
mv -f "$staging/vmlinux" "$out_dir/vmlinux"
mv -f "$staging/initramfs.cpio" "$out_dir/initramfs.cpio"
