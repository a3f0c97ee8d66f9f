#!/usr/bin/env bash
# Builds the Debian packages as the README does, twice, and checks them as a Debian maintainer
# would. Fails on:
#   - a lintian error or warning (the informational tags, -I, are shown, not counted);
#   - an invalid AppStream file or desktop entry;
#   - a manual page that groff warns about;
#   - a program that hardening-check finds unhardened;
#   - a byte-compiled Python file in a package, or a Python package that does not import from
#     where python3-tivolan installs it (with Debian's python3 and its python3-pymeasure);
#   - packages that differ between the two builds: the second is made from a copy of the sources
#     in another folder, built in another folder, so paths and file dates differ.
#
#   bash scripts/check-package.sh [work folder]     (default: build-package-check)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=$(realpath -m "${1:-build-package-check}")
rm -rf "$work"
mkdir -p "$work"

build_packages() {  # source folder, build folder; the log is shown when a step fails
  local log=$2.log start=$SECONDS
  mkdir -p "$2"
  if ! {
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DTIVOLAN_WITH_BENCH=OFF -DTIVOLAN_WERROR=ON &&
      cmake --build "$2" -j "$(nproc)" &&
      (cd "$2" && cpack -G DEB)
  } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "FAIL: building the packages in $2 (log: $log)" >&2
    return 1
  fi
  echo "-- Built the packages in $2: $((SECONDS - start)) s"
}

# The first build: this tree, with the date cpack takes from the last commit.
(unset SOURCE_DATE_EPOCH; build_packages "$source_dir" "$work/first/build")
# The second: a copy of the same files somewhere else, at another time, with the date given as a
# builder gives it. It compiles every file again, from scratch and without ccache (which
# scripts/test.sh may put before the compiler): the build folders and source paths are where a
# build could leak its place into the bytes (__FILE__, assertion texts, debugging information),
# and an object reused from the first build, or from a cache that ignores the folder, would
# carry the first build's place over and hide just that. Nor can a build the run has already made
# stand in for the first: the others are Debug or RelWithDebInfo, with tests and sanitizers, and
# these packages are Release without them.
copy=$work/second/elsewhere/tivolan
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf - | tar -xf - -C "$copy"
sleep 1  # the copy's file times differ from the tree's
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) CCACHE_DISABLE=1 \
  build_packages "$copy" "$work/second/build-2"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

packages=("$work"/first/build/*.deb)
echo "-- Packages: ${packages[*]##*/}"
for deb in "${packages[@]}"; do
  name=${deb##*/}
  if cmp -s "$deb" "$work/second/build-2/$name"; then
    echo "-- $name: the same in both builds ($(sha256sum <"$deb" | cut -c1-16))"
  else
    fail "$name differs between the two builds (diffoscope shows where)"
  fi
done

echo "-- lintian -I (errors and warnings fail)"
# Its own status counts too: lintian that cannot run must not pass for lintian that found nothing.
lintian_status=0
lintian_out=$(lintian -I --fail-on error,warning --tag-display-limit 0 "${packages[@]}" 2>&1) ||
  lintian_status=$?
echo "${lintian_out:-(nothing)}"
if ((lintian_status)) || grep -q '^[EW]: ' <<<"$lintian_out"; then
  fail "lintian found errors or warnings (status $lintian_status)"
fi

unpacked=$work/unpacked
for deb in "${packages[@]}"; do
  dpkg-deb -x "$deb" "$unpacked"
done

echo "-- AppStream and desktop entry"
for metainfo in "$unpacked"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net "$metainfo" || fail "${metainfo##*/} is not valid AppStream"
done
for entry in "$unpacked"/usr/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "${entry##*/} is not a valid desktop entry"
done

echo "-- Manual pages (groff warnings fail)"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
  if [[ -n $warnings ]]; then
    echo "$warnings" >&2
    fail "${page##*/}: groff warnings"
  else
    echo "${page##*/}: clean"
  fi
done

echo "-- Python"
# The sources alone: python3-tivolan's postinst byte-compiles them for the Pythons installed.
compiled=$(find "$unpacked" \( -name '*.py[co]' -o -name __pycache__ \) -print)
[[ -z $compiled ]] || fail "byte-compiled Python files in a package: $compiled"
# As installed: Debian's python3 (not one first on PATH) finds the package in its dist-packages.
# -P: nothing from the current folder.
if ! PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" \
  /usr/bin/python3 -P -c 'import tivolan; print("tivolan imports from", tivolan.__file__)'; then
  fail "the tivolan Python package does not import as installed (python3-pymeasure missing?)"
fi

echo "-- hardening-check"
# Debian 12's C start files (Scrt1.o, crti.o) carry no CET note, so the linker can mark no
# program of this release as IBT/SHSTK-compatible: control-flow protection is compiled in but
# cannot be checked. A program whose only unprotected libc calls are memcpy, memmove and memset
# (copies GCC emits inside the C++ library, which FORTIFY_SOURCE never wraps) passes, as lintian
# decides too.
for program in "$unpacked"/usr/bin/*; do
  report=$(hardening-check -v --nocfprotection "$program" 2>&1 || true)
  echo "$report"
  missing=$(grep ': no' <<<"$report" | grep -v '(ignored)' |
    grep -v 'Fortify Source functions: no, only unprotected' || true)
  unfortified=$(grep -q 'Fortify Source functions: no' <<<"$report" &&
    grep 'unprotected:' <<<"$report" | grep -vE 'unprotected: (memcpy|memmove|memset)$' || true)
  if [[ -n $missing || -n $unfortified ]]; then
    fail "${program##*/} is not hardened"
  fi
done

if ((failures)); then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "-- The packages pass every check"
