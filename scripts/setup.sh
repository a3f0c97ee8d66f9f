#!/usr/bin/env bash
# Installs the Debian 12 packages that Tivolan needs, only those that are missing.
#
#   bash scripts/setup.sh run    what building and running the panel needs
#   bash scripts/setup.sh test   that, and what the tests, benchmarks and VM tests need (default)
#
# Runs apt-get itself when root, through sudo otherwise; without either it prints the command to
# run as root and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}

# Building the panel and the virtual generator, and running the panel.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libhidapi-dev libudev-dev
  # Draws the program's SVG icon.
  libqt6svg6
  # The window's design fonts: Wine's metric-compatible Tahoma, which the panel loads itself, and
  # Liberation Mono, which fontconfig already gives for Courier New.
  fonts-wine fonts-liberation
  # Without it, a Wayland session without Xwayland has no platform plugin for the panel.
  qt6-wayland
  # The frequency response: the sound card's capture through ALSA, and the window's chart (Qt
  # Charts, whose CMake package needs Qt's OpenGL one).
  libasound2-dev qt6-charts-dev libqt6opengl6-dev
  # The plots' PNG are compressed by zlib.
  zlib1g-dev
  # The measurement window's translations are compiled by Qt's lrelease; Qt's own give its file
  # dialogs' buttons in the same language.
  qt6-l10n-tools qt6-translations-l10n
)
# Without a display, scripts/run.sh starts the panel on a virtual one.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  run_packages+=(xvfb xauth)
fi

# The tests, benchmarks and checks on top of that.
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt's private headers: the accessibility tests switch Qt's accessibility on without a screen
  # reader.
  qt6-base-private-dev
  clang libclang-rt-14-dev
  fontconfig fonts-dejavu-core
  # A display for the GUI tests that need one, and what drives the real window from outside:
  # keys and clicks (XTest), and the screen reader's bus.
  xvfb xauth xdotool libxtst-dev
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin
  # GNOME's platform theme, for looking at the window under a dark desktop theme.
  qt6-gtk-platformtheme
  # scripts/test.sh compiles through it: a second run on the same machine compiles little.
  ccache
  # The package's checks (scripts/check-package.sh): hardening-check is in devscripts, and man
  # checks the manual pages with groff.
  lintian appstream desktop-file-utils devscripts man-db
  # The end-to-end tests run the kernel's HID stack (uhid, hidraw, udev) in a QEMU guest.
  qemu-system-x86 linux-image-amd64 busybox-static xz-utils
  # arecord -L lists the capture devices that tivolanctl response --input takes; zlib reads back
  # the plots' PNG in their tests.
  alsa-utils zlib1g-dev
  # Locales with a decimal comma, for the tests that numbers read the same in every locale.
  locales
  # The Windows cross build (MinGW-w64; GoogleTest from the googletest source package) and its
  # tests under Wine: `wine` holds the command that starts Wine's 64-bit loader. wixl makes the
  # Windows installer, and msitools' tools look into it; icotool makes the programs' icon.
  g++-mingw-w64-x86-64-posix wine64 wine wixl msitools icoutils
  # zlib for the Windows build's plots, linked into the programs statically.
  libz-mingw-w64-dev
  # tivolan-scpid: mDNS through Avahi's client library, and the SCPI client the VM test drives it
  # with (PyVISA and its pure-Python backend); an Avahi daemon and its browser for --mdns.
  libavahi-client-dev python3-pyvisa python3-pyvisa-py avahi-daemon avahi-utils
  # The Python driver's tests: pymeasure, which the python3-tivolan package depends on.
  python3-pymeasure
)

case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  install_command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    bash -c "$install_command"
  elif command -v sudo >/dev/null 2>&1; then
    sudo bash -c "$install_command"
  else
    echo "Not root, and sudo is not installed. Run this as root (for instance after \`su -\`), then" >&2
    echo "run the same command again:" >&2
    echo >&2
    echo "    $install_command" >&2
    exit 1
  fi
fi
[[ $mode == test ]] || exit 0

# The decimal-comma locales the tests switch to.
for loc in de_DE fr_FR; do
  if ! locale -a 2>/dev/null | grep -qi "^${loc}\.utf-\?8$"; then
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done
