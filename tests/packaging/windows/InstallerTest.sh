#!/usr/bin/env bash
# The Windows installer, for real, under Wine: a silent install puts the three programs in
# Program Files\Tivolan, the two windows in the Start menu and the panel's icon in the list of
# installed programs; a silent uninstall leaves none of them behind.
# The programs stand alone: they import no DLL of the MinGW runtime.
# Usage: InstallerTest.sh <package.msi> <prefix> <wine> <objdump>
set -euo pipefail
msi=$1 prefix=$2 wine=$3 objdump=$4

# No menu entries on the desktop that runs the tests: Wine would copy the shortcut there.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
programs="$prefix/drive_c/Program Files/Tivolan"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# The shortcut goes to the Start menu of all users or of the installing user, whichever Wine
# takes for a per-machine install.
shortcuts() {
  find "$prefix/drive_c/ProgramData" "$prefix/drive_c/users" -iname "${1:-Tivolan}.lnk" 2>/dev/null
}
# The icon that the list of installed programs shows beside the panel's name: Windows Installer
# keeps a copy of it, under the product's code, while the product is installed.
product_icons() {
  find "$prefix/drive_c/windows/Installer" -iname 'TivolanIcon' 2>/dev/null
}

echo "package: ${msi##*/} ($(stat -c %s "$msi") bytes)"
start=$SECONDS
"$wine" msiexec /i "$msi" /qn
echo "installed in $((SECONDS - start)) s"
for program in tivolan.exe tivolanctl.exe tivolan-response.exe; do
  [[ -f $programs/$program ]] || fail "$program is not in Program Files\\Tivolan"
  # The runtime DLLs of MinGW-w64's compiler; the system's own DLLs are fine.
  runtime=$("$objdump" -p "$programs/$program" | grep -iE 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)' || true)
  [[ -z $runtime ]] || fail "$program needs MinGW's runtime: $runtime"
done
[[ -n $(shortcuts) ]] || fail "no Start-menu shortcut Tivolan.lnk"
[[ -n $(shortcuts 'Tivolan Frequency Response') ]] ||
  fail "no Start-menu shortcut Tivolan Frequency Response.lnk"
[[ -n $(product_icons) ]] || fail "no icon for the list of installed programs"

start=$SECONDS
"$wine" msiexec /x "$msi" /qn
echo "uninstalled in $((SECONDS - start)) s"
[[ ! -e $programs ]] || fail "Program Files\\Tivolan is still there: $(ls -A "$programs")"
[[ -z $(shortcuts) ]] || fail "the shortcut is still there: $(shortcuts)"
[[ -z $(shortcuts 'Tivolan Frequency Response') ]] ||
  fail "the shortcut is still there: $(shortcuts 'Tivolan Frequency Response')"
[[ -z $(product_icons) ]] || fail "the product's icon is still there: $(product_icons)"

if ((failures > 0)); then
  exit 1
fi
echo "installer: install and uninstall OK"
