#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tivolan need.
# Installs only what is missing; asks for sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libhidapi-dev libudev-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # Metric-compatible stand-ins for Tahoma and Courier New, and a display for headless runs.
  fontconfig fonts-wine fonts-liberation fonts-dejavu-core
  xvfb xauth xdotool qt6-qpa-plugins libxtst-dev
  # The end-to-end tests run the kernel's HID stack (uhid, hidraw, udev) in a QEMU guest.
  qemu-system-x86 linux-image-amd64 busybox-static xz-utils
  # The Windows cross build (MinGW-w64; GoogleTest from the googletest source package) and its
  # tests under Wine: `wine` holds the command that starts Wine's 64-bit loader.
  g++-mingw-w64-x86-64-posix wine64 wine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Let fontconfig use Wine's metric-compatible Tahoma for the window's design font.
fontconf=/etc/fonts/conf.d/60-tivolan-tahoma.conf
if ! cmp -s app/fonts/60-tivolan-tahoma.conf "$fontconf"; then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" install -m 644 app/fonts/60-tivolan-tahoma.conf "$fontconf"
  "${sudo_cmd[@]}" fc-cache -f >/dev/null
fi
