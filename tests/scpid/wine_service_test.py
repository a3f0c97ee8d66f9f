#!/usr/bin/python3
"""tivolan-scpid.exe as a Windows service under Wine's Service Control Manager: installed by its
own --install-service or by the package (--msi), started by hand with `sc start`, answering *IDN?
on its port, stopped with `sc stop`, its log in %ProgramData%\\Tivolan, removed by
--remove-service or the package's removal. Prints each step and how long the stop took."""
import argparse
import os
import re
import socket
import subprocess
import sys
import time

# Every wait is bounded generously: a loaded machine is slow, never wrong.
GENEROUS_S = 120
SKIPPED = 77
SERVICE = "tivolan-scpid"


class Wine:
    def __init__(self, wine, prefix):
        self.wine = wine
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")

    def run(self, *arguments):
        done = subprocess.run([self.wine, *arguments], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=GENEROUS_S)
        output = (done.stdout + done.stderr).replace("\r", "")
        print(f"$ wine {' '.join(arguments)}  -> {done.returncode}")
        for line in output.splitlines():
            if line.strip():
                print(f"  {line}")
        return done.returncode, output


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def ask(port, line):
    """The daemon's answer to one line, or None while nothing listens."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=GENEROUS_S) as connection:
            connection.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = connection.recv(4096)
                if not chunk:
                    break
                answer += chunk
            return answer.decode().strip()
    except OSError:
        return None


def state(wine):
    code, output = wine.run("sc", "query", SERVICE)
    for word in ("RUNNING", "STOPPED", "START_PENDING", "STOP_PENDING"):
        if word in output:
            return word
    return None if code != 0 else "unknown"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--daemon", required=True)
    parser.add_argument("--msi", help="install and remove the service with this package instead")
    options = parser.parse_args()
    wine = Wine(options.wine, options.prefix)
    ok = True
    if not os.environ.get("DISPLAY"):
        # Seen with Wine 8: without an X display its services end a second after they start,
        # before they serve. The MinGW build's ctest runs on a virtual display (scripts/test.sh).
        if os.environ.get("CI") == "true":
            print("FAIL: no DISPLAY: Wine's services need one (CI=true: it must run)")
            return 1
        print("SKIPPED: no DISPLAY: Wine's services need one")
        return SKIPPED

    def check(what, good):
        nonlocal ok
        print(("ok: " if good else "FAIL: ") + what)
        ok &= bool(good)

    if options.msi:
        # The package's service serves on the default address, 127.0.0.1:5025.
        port = 5025
        if ask(port, "*IDN?") is not None or not port_is_free(port):
            if os.environ.get("CI") == "true":
                print("FAIL: port 5025 is taken on this machine (CI=true: it must run)")
                return 1
            print("SKIPPED: port 5025 is taken on this machine")
            return SKIPPED
        expected_arguments = "--service"
        install = ["msiexec", "/i", options.msi, "/qn"]
        remove = ["msiexec", "/x", options.msi, "/qn"]
    else:
        port = free_port()
        expected_arguments = f"--service --simulate --no-vxi11 --listen 127.0.0.1:{port}"
        install = [options.daemon, "--install-service", "--simulate", "--no-vxi11", "--listen",
                   f"127.0.0.1:{port}"]
        remove = [options.daemon, "--remove-service"]
        # A service left by a run that was stopped half-way goes first.
        wine.run(*remove)
    try:
        code, _ = wine.run(*install)
        check("installed", code == 0)
        # The service's configuration where the manager keeps it (Wine's sc has no qc).
        _, config = wine.run("reg", "query",
                             "HKLM\\System\\CurrentControlSet\\Services\\" + SERVICE)
        check("started by hand", re.search(r"Start\s+REG_DWORD\s+0x3\b", config))
        check("runs tivolan-scpid.exe " + expected_arguments,
              re.search(r"tivolan-scpid\.exe\"? " + re.escape(expected_arguments) + r"\s*$", config,
                        re.MULTILINE))
        check("as the local service account", "NT AUTHORITY\\LocalService" in config)
        check("not running once installed", state(wine) == "STOPPED")
        serve_and_stop(wine, port, check)
    finally:
        code, _ = wine.run(*remove)
    check("removed", code == 0)
    check("gone from the manager", state(wine) is None)
    print("passed" if ok else "FAIL")
    return 0 if ok else 1


def port_is_free(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def serve_and_stop(wine, port, check):
    """Starts the installed service, asks it, stops it and reads its log."""
    _, said = wine.run("cmd", "/c", "echo", "%ProgramData%")
    _, unix_log = wine.run("winepath", "-u",
                           said.strip().splitlines()[-1] + "\\Tivolan\\tivolan-scpid.log")
    log_path = unix_log.strip().splitlines()[-1] if unix_log.strip() else ""
    if os.path.exists(log_path):
        os.remove(log_path)

    code, _ = wine.run("sc", "start", SERVICE)
    check("sc start", code == 0)
    deadline = time.monotonic() + GENEROUS_S
    answer = None
    while answer is None and time.monotonic() < deadline:
        answer = ask(port, "*IDN?")
        if answer is None:
            time.sleep(0.1)
    print(f"> *IDN?\n< {answer}")
    check("the service answers on its port",
          answer is not None and answer.startswith("Quorvel,Tivolan DDS Generator,"))
    check("the manager sees it running", state(wine) == "RUNNING")

    asked = time.monotonic()
    code, _ = wine.run("sc", "stop", SERVICE)
    check("sc stop", code == 0)
    stopped = False
    while not stopped and time.monotonic() < asked + GENEROUS_S:
        stopped = state(wine) == "STOPPED"
    print(f"stopped {time.monotonic() - asked:.2f} s after sc stop (sc's own start-up included)")
    check("the manager sees it stopped", stopped)
    check("its port is closed", ask(port, "*IDN?") is None)

    try:
        with open(log_path, encoding="utf-8") as log:
            logged = log.read()
    except OSError as error:
        logged = ""
        print(f"cannot read {log_path}: {error}")
    print("log:\n" + logged)
    check("the log says where it listened", f"listening on 127.0.0.1:{port}" in logged)
    check("the log says why it stopped", "stopping: the service manager asked" in logged)


if __name__ == "__main__":
    sys.exit(main())
