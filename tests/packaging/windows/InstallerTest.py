#!/usr/bin/env python3
"""The Windows installer, for real, under Wine, against what its source declares.

A silent install puts every file that tivolan.wxs declares where it says, each Start-menu
shortcut there with its icon, named as the Linux desktop entry of the program it starts names
it, every service it declares, and the icon of the list of installed programs. Every program
imports only Windows' own DLLs or DLLs installed beside it. A silent uninstall leaves nothing of
the product behind: no file or folder the install made, no shortcut, no registry key or value
naming the product, its codes or its components, no service.

Usage: InstallerTest.py --msi X.msi --wxs tivolan.wxs --prefix P --wine W --objdump O
                        --msiinfo M --desktop-entries DIR
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

WIX = "{http://schemas.microsoft.com/wix/2006/wi}"

# The folders of Windows that the installer's source can name, as they are in the prefix.
STANDARD_FOLDERS = {
    "ProgramFiles64Folder": "Program Files",
    "ProgramFilesFolder": "Program Files (x86)",
    "ProgramMenuFolder": None,  # the Start menu: all users' or the installing user's
}

# Windows' own DLLs, which every Windows 7 or later has: a program may import these and nothing
# else but the DLLs installed beside it.
SYSTEM_DLLS = {
    name.lower()
    for name in (
        "KERNEL32.dll", "USER32.dll", "GDI32.dll", "COMCTL32.dll", "COMDLG32.dll",
        "SHELL32.dll", "SHLWAPI.dll", "OLE32.dll", "OLEAUT32.dll", "OLEACC.dll", "UXTHEME.dll",
        "ADVAPI32.dll", "WS2_32.dll", "MSWSOCK.dll", "IPHLPAPI.dll", "SETUPAPI.dll", "HID.DLL",
        "CFGMGR32.dll", "DNSAPI.dll", "BCRYPT.dll", "CRYPT32.dll", "WINMM.dll", "AVRT.dll",
        "MMDEVAPI.dll", "KSUSER.dll", "VERSION.dll", "USERENV.dll", "RPCRT4.dll", "NTDLL.dll",
        "msvcrt.dll", "ucrtbase.dll",
    )
}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)

# Folders of Windows Installer itself, which stay once any package was installed.
WINDOWS_INSTALLER_FOLDERS = {"windows/Installer"}


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, condition, message):
        if not condition:
            print("FAILED: " + message)
            self.count += 1
        return condition


def packed_guid(guid):
    """A GUID as Windows Installer writes it in registry key names."""
    digits = guid.strip("{}").replace("-", "").upper()
    head = digits[0:8][::-1] + digits[8:12][::-1] + digits[12:16][::-1]
    tail = "".join(digits[i + 1] + digits[i] for i in range(16, 32, 2))
    return head + tail


class Declared:
    """What tivolan.wxs declares: files, shortcuts, services, component codes, the icon."""

    def __init__(self, wxs):
        root = ElementTree.parse(wxs).getroot()
        product = root.find(WIX + "Product")
        self.upgrade_code = product.get("UpgradeCode")
        self.files = {}  # Id -> path under drive_c, with forward slashes
        self.folders = set()  # the folders of ours, under drive_c
        self.shortcuts = []  # (name, folder under the Start menu, target path, icon id)
        self.services = []
        self.component_guids = []
        self.icons = {icon.get("Id") for icon in product.iter(WIX + "Icon")}
        self.product_icon = next(
            (p.get("Value") for p in product.iter(WIX + "Property")
             if p.get("Id") == "ARPPRODUCTICON"), None)
        self._folder_of_id = {}
        self._walk(product.find(WIX + "Directory"), None, None)
        # Shortcut targets name folders by id, as [INSTALLDIR]tivolan.exe: resolved once all
        # folders are known.
        self.shortcuts = [(name, menu, self._resolve(target), icon)
                          for name, menu, target, icon in self.shortcuts]

    def _walk(self, directory, path, menu):
        directory_id = directory.get("Id")
        if directory_id in STANDARD_FOLDERS:
            path = STANDARD_FOLDERS[directory_id]
            menu = "" if directory_id == "ProgramMenuFolder" else None
        elif directory.get("Name") not in (None, "SourceDir"):
            name = directory.get("Name")
            if menu is not None:
                menu = menu + "/" + name if menu else name
            elif path is not None:
                path = path + "/" + name
                self.folders.add(path)
        if path is not None:
            self._folder_of_id[directory_id] = path
        for component in directory.findall(WIX + "Component"):
            self.component_guids.append(component.get("Guid"))
            for file in component.findall(WIX + "File"):
                self.files[file.get("Id")] = path + "/" + (file.get("Name") or file.get("Source"))
            for shortcut in component.iter(WIX + "Shortcut"):
                self.shortcuts.append((shortcut.get("Name"), menu if menu is not None else "",
                                       shortcut.get("Target"), shortcut.get("Icon")))
            for service in component.iter(WIX + "ServiceInstall"):
                self.services.append(service.get("Name"))
        for child in directory.findall(WIX + "Directory"):
            self._walk(child, path, menu)

    def _resolve(self, target):
        match = re.fullmatch(r"\[(\w+)\](.*)", target or "")
        if match:
            return self._folder_of_id.get(match.group(1), "?") + "/" + match.group(2)
        if target and target.startswith("[#") and target.endswith("]"):
            return self.files.get(target[2:-1], "?")
        return target


def desktop_entry_names(folder):
    """Each Linux desktop entry's program (its Exec's command) and the name the French package
    shows for it (Name[fr], else Name)."""
    names = {}
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".desktop"):
            continue
        keys = {}
        with open(os.path.join(folder, entry), encoding="utf-8") as text:
            for line in text:
                key, _, value = line.rstrip("\n").partition("=")
                keys.setdefault(key, value)
        command = keys.get("Exec", "").split()[0] if keys.get("Exec") else ""
        names[command] = keys.get("Name[fr]", keys.get("Name"))
    return names


def read_shortcut(path):
    """The target and icon file of a shell link (.lnk), as MS-SHLLINK lays them out."""
    with open(path, "rb") as link:
        data = link.read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        return None, None
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & 0x2:  # HasLinkInfo
        info_size, header_size, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            base_offset = struct.unpack_from("<I", data, at + 16)[0]
            end = data.index(b"\0", at + base_offset)
            target = data[at + base_offset:end].decode("cp1252")
        at += info_size
    unicode = bool(flags & 0x80)
    strings = []
    for bit in (0x4, 0x8, 0x10, 0x20, 0x40):  # name, relative path, working dir, args, icon
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            size = count * (2 if unicode else 1)
            raw = data[at + 2:at + 2 + size]
            # Some writers count the closing NUL in.
            strings.append(raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0"))
            at += 2 + size
        else:
            strings.append(None)
    return target, strings[4]


def windows_path_in_prefix(prefix, path):
    """A path of drive C: as the Linux path inside the prefix."""
    if not path or not re.match(r"(?i)c:\\", path):
        return None
    return os.path.join(prefix, "drive_c", *path[3:].split("\\"))


class Prefix:
    def __init__(self, prefix, wine):
        self.prefix = prefix
        self.wine = wine
        self.drive_c = os.path.join(prefix, "drive_c")

    def run(self, *arguments):
        return subprocess.run([self.wine, *arguments], check=False,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def files(self):
        found = set()
        for folder, subfolders, names in os.walk(self.drive_c):
            for name in subfolders + names:
                found.add(os.path.relpath(os.path.join(folder, name), self.drive_c))
        return found

    def registry(self):
        """Every line, keys and values, of the registry's parts that an installer writes: the
        machine's software and system (services among them) and the user's. (Not the rest of
        HKLM, the hardware's and the security database's, whose export takes three times as
        long.)"""
        lines = set()
        with tempfile.TemporaryDirectory() as scratch:
            for number, hive in enumerate((r"HKLM\Software", r"HKLM\System", "HKCU")):
                exported = os.path.join(scratch, "%d.reg" % number)
                self.run("reg", "export", hive, exported, "/y")
                with open(exported, "rb") as text:
                    lines.update(text.read().decode("utf-16").splitlines())
        return lines

    def start_menu_shortcuts(self):
        """The .lnk files of every Start menu, all users' and each user's, relative to it."""
        menus = [os.path.join(self.drive_c, "ProgramData/Microsoft/Windows/Start Menu/Programs")]
        users = os.path.join(self.drive_c, "users")
        for user in sorted(os.listdir(users)) if os.path.isdir(users) else []:
            menus.append(os.path.join(users, user,
                                      "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"))
        found = {}
        for menu in menus:
            for folder, _, names in os.walk(menu):
                for name in names:
                    if name.lower().endswith(".lnk"):
                        relative = os.path.relpath(os.path.join(folder, name), menu)
                        found.setdefault(relative.replace(os.sep, "/"), os.path.join(folder, name))
        return found


def imported_dlls(objdump, program):
    listing = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                             text=True).stdout
    return re.findall(r"DLL Name: (\S+)", listing)


def is_system_dll(name):
    lowered = name.lower()
    return lowered in SYSTEM_DLLS or lowered.startswith(SYSTEM_DLL_PREFIXES)


def product_code(msiinfo, msi):
    properties = subprocess.run([msiinfo, "export", msi, "Property"], check=True,
                                capture_output=True, text=True).stdout
    return re.search(r"^ProductCode\t(\S+)", properties, re.MULTILINE).group(1)


def main():
    parser = argparse.ArgumentParser()
    for option in ("msi", "wxs", "prefix", "wine", "objdump", "msiinfo", "desktop-entries"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    os.environ.update(WINEPREFIX=args.prefix, WINEDEBUG="-all",
                      # No menu entries on the desktop that runs the tests: Wine would copy the
                      # shortcut there.
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    failures = Failures()
    declared = Declared(args.wxs)
    wine = Prefix(args.prefix, args.wine)
    code = product_code(args.msiinfo, args.msi)
    # What names the product in the registry: its name, its codes and its components' codes,
    # as written and as Windows Installer packs them into key names, and its services.
    codes = [code, declared.upgrade_code, *declared.component_guids]
    ours = re.compile("|".join(
        ["Tivolan"] + [re.escape(c.strip("{}")) for c in codes] +
        [packed_guid(c) for c in codes] +
        [r"\\Services\\" + re.escape(s) + r"\]" for s in declared.services]), re.IGNORECASE)
    programs = sorted(p for p in declared.files.values() if p.lower().endswith(".exe"))
    print("package: %s (%d bytes), product code %s" % (os.path.basename(args.msi),
                                                      os.path.getsize(args.msi), code))
    print("declared: %d files, %d shortcuts, %d services" % (
        len(declared.files), len(declared.shortcuts), len(declared.services)))
    failures.check(declared.files and declared.shortcuts, "the source declares no file or shortcut")

    files_before = wine.files()
    registry_before = wine.registry()
    # A program of the tests' own build (tivolan_win32_tests.exe) may be named there already.
    ours_before = {line for line in registry_before if ours.search(line)}
    print("registry lines naming the product before the install: %d" % len(ours_before))

    start = time.monotonic()
    failures.check(wine.run("msiexec", "/i", args.msi, "/qn") == 0, "msiexec /i failed")
    print("installed in %.0f s" % (time.monotonic() - start))

    for path in sorted(declared.files.values()):
        failures.check(os.path.isfile(os.path.join(wine.drive_c, path)), path + " is not installed")
    for program in programs:
        folder = os.path.dirname(program)
        beside = {os.path.basename(p).lower() for p in declared.files.values()
                  if os.path.dirname(p) == folder}
        for dll in imported_dlls(args.objdump, os.path.join(wine.drive_c, program)):
            failures.check(is_system_dll(dll) or dll.lower() in beside,
                           "%s imports %s, neither Windows' own nor installed beside it"
                           % (program, dll))

    entry_names = desktop_entry_names(args.desktop_entries)
    shortcuts = wine.start_menu_shortcuts()
    installed_icons = {icon: os.path.join(wine.drive_c, "windows/Installer", code, icon)
                       for icon in declared.icons}
    for name, menu, target, icon in declared.shortcuts:
        relative = (menu + "/" if menu else "") + name + ".lnk"
        link = shortcuts.get(relative)
        if not failures.check(link, "no Start-menu shortcut " + relative):
            continue
        shown_target, icon_location = read_shortcut(link)
        failures.check(windows_path_in_prefix(args.prefix, shown_target) ==
                       os.path.join(wine.drive_c, target),
                       "%s starts %s, not %s" % (relative, shown_target, target))
        command = os.path.splitext(os.path.basename(target))[0]
        failures.check(entry_names.get(command) == name,
                       "%s is named otherwise than the desktop entry of %s (%s)"
                       % (relative, command, entry_names.get(command)))
        icon_file = windows_path_in_prefix(args.prefix, icon_location)
        failures.check(icon in declared.icons and icon_file and os.path.isfile(icon_file) and
                       os.path.samefile(icon_file, installed_icons[icon]),
                       "%s shows no icon of the product (%s)" % (relative, icon_location))
    # Every program the package installs that has a desktop entry on Linux is in the Start menu.
    started = {os.path.splitext(os.path.basename(t))[0] for _, _, t, _ in declared.shortcuts}
    for program in programs:
        command = os.path.splitext(os.path.basename(program))[0]
        failures.check(command not in entry_names or command in started,
                       "%s has a desktop entry on Linux but no Start-menu shortcut" % program)
    failures.check(declared.product_icon in installed_icons and
                   os.path.isfile(installed_icons[declared.product_icon]),
                   "no icon for the list of installed programs")

    files_installed = wine.files() - files_before
    registry_installed = wine.registry()
    ours_installed = {line for line in registry_installed if ours.search(line)}
    uninstall_key = r"\Uninstall\%s]" % code
    failures.check(any(uninstall_key.lower() in line.lower() for line in ours_installed),
                   "the product is not in the list of installed programs")
    for service in declared.services:
        failures.check(any(line.lower().endswith(r"\services\%s]" % service.lower())
                           for line in registry_installed), "no service " + service)
    print("install made %d files and folders, %d registry lines naming the product"
          % (len(files_installed), len(ours_installed)))

    start = time.monotonic()
    failures.check(wine.run("msiexec", "/x", args.msi, "/qn") == 0, "msiexec /x failed")
    print("uninstalled in %.0f s" % (time.monotonic() - start))

    left_files = sorted(p for p in files_installed & wine.files()
                        if p.replace(os.sep, "/") not in WINDOWS_INSTALLER_FOLDERS)
    failures.check(not left_files, "left behind: %s" % left_files)
    for folder in sorted(declared.folders):
        failures.check(not os.path.exists(os.path.join(wine.drive_c, folder)),
                       folder + " is still there")
    left_shortcuts = sorted(set(wine.start_menu_shortcuts()) & {
        (m + "/" if m else "") + n + ".lnk" for n, m, _, _ in declared.shortcuts})
    failures.check(not left_shortcuts, "shortcuts still there: %s" % left_shortcuts)
    left_registry = sorted(line for line in wine.registry() - registry_before
                           if ours.search(line))
    failures.check(not left_registry, "the registry still names the product: %s" % left_registry)

    if failures.count:
        return 1
    print("installer: install and uninstall OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
