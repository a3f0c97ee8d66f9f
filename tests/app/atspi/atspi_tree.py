"""Reads the running panel's accessible tree through AT-SPI and checks what a screen reader says
of it: every control names itself and its generator, with its role and state, and the detection
label and the status bar expose their text. Waits generously: the program, the buses and the
registry start in any order."""
import sys
import time

import pyatspi

WAIT_SECONDS = 120
GENERATORS = ("Générateur 1", "Générateur 2")
NOT_DETECTED = "Générateur audio Tivolan non détecté"


def expected_nodes():
    """(role names accepted, name, enabled) of the nodes that must be there, started without a
    generator: the label is red and every generator control is disabled."""
    nodes = [({"label"}, NOT_DETECTED, True), ({"status bar"}, None, True)]
    for generator in GENERATORS:
        nodes.append(({"check box"}, "Générateur actif, " + generator, False))
        for waveform in ("Sinus", "Triangle", "Carré"):
            nodes.append(({"radio button"}, waveform + ", " + generator, False))
        for what in ("Fréquence (Hz)", "Phase (degrés)", "Amplitude (dBu)"):
            nodes.append(({"spin button"}, what + ", " + generator, False))
    return nodes


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "tivolan":
            return app
    return None


def walk(node, seen):
    if node is None:
        return
    try:
        seen.append((node.getRoleName(), node.name,
                     node.getState().contains(pyatspi.STATE_ENABLED)))
        for index in range(node.childCount):
            walk(node.getChildAtIndex(index), seen)
    except Exception:  # a node that went away while it was read: the next round reads it again
        pass


def missing_nodes(seen):
    missing = []
    for roles, name, enabled in expected_nodes():
        if not any(role in roles and (name is None or seen_name == name) and seen_enabled == enabled
                   for role, seen_name, seen_enabled in seen):
            missing.append(f"{'/'.join(sorted(roles))} {name!r} {'enabled' if enabled else 'disabled'}")
    return missing


def main():
    deadline = time.monotonic() + WAIT_SECONDS
    seen, missing = [], ["the application 'tivolan'"]
    while time.monotonic() < deadline:
        app = find_application()
        if app is not None:
            seen = []
            walk(app, seen)
            missing = missing_nodes(seen)
            if not missing:
                print(f"AT-SPI tree of tivolan: {len(seen)} nodes, all "
                      f"{len(expected_nodes())} expected ones found")
                return 0
        time.sleep(0.5)
    print("Not found in the AT-SPI tree:", *missing, sep="\n  ", file=sys.stderr)
    print("Seen:", *(f"{role} {name!r} {'enabled' if enabled else 'disabled'}"
                     for role, name, enabled in seen), sep="\n  ", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
