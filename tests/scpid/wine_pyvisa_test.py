#!/usr/bin/python3
"""tivolan-scpid.exe --simulate under Wine, driven from the Linux side by PyVISA's pure-Python
backend over the loopback network: raw SCPI (TCPIP::<addr>::<port>::SOCKET) and VXI-11
(TCPIP::<addr>::INSTR, whose core channel PyVISA finds through the daemon's own port mapper on
port 111: Windows has no rpcbind), then Ctrl-C, which the daemon must take as a stop. With
--mdns, where the system has no DNS-SD API (Wine), the log says so once and the daemon serves on.

The daemon listens on an address of 127.0.0.0/8 of this run's own, so that its port 111 meets no
other test's. Binding port 111 needs root: without it, or without PyVISA, the test is skipped
(exit 77), unless CI=true, where it fails. Prints the PyVISA session."""
import argparse
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

SKIPPED = 77
# Every wait is bounded generously: a loaded machine is slow, never wrong.
GENEROUS_S = 120


def skip_or_fail(why):
    if os.environ.get("CI") == "true":
        print(f"FAIL: {why} (CI=true: it must run)")
        sys.exit(1)
    print(f"SKIPPED: {why}")
    sys.exit(SKIPPED)


class Daemon:
    """The Windows program under Wine, its log read line by line as it comes."""

    def __init__(self, wine, prefix, program, arguments):
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        self.process = subprocess.Popen([wine, program, *arguments], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def await_line(self, pattern):
        """The first log line matching pattern, or None at the daemon's end or after GENEROUS_S."""
        deadline = time.monotonic() + GENEROUS_S
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=1)
            except queue.Empty:
                continue
            if line is None:
                return None
            self.log.append(line)
            print(f"log: {line}")
            found = re.search(pattern, line)
            if found:
                return found
        return None


class Session:
    """A PyVISA resource whose every exchange is printed and kept."""

    def __init__(self, manager, resource):
        print(f"open {resource}")
        self.gen = manager.open_resource(resource, read_termination="\n",
                                         write_termination="\n")
        self.gen.timeout = GENEROUS_S * 1000

    def query(self, line):
        answer = self.gen.query(line)
        print(f"> {line}\n< {answer}")
        return answer

    def write(self, line):
        self.gen.write(line)
        print(f"> {line}")

    def close(self):
        self.gen.close()


def check(what, got, expected):
    if got != expected:
        print(f"FAIL: {what}: got {got!r}, expected {expected!r}")
        return False
    return True


def drive(session, frequency, square):
    """Sets both generators, reads them back and makes an error; whether every answer was right."""
    ok = True
    # The generator is bound at the daemon's first look for it: *TST? passes from then on.
    deadline = time.monotonic() + GENEROUS_S
    while session.query("*TST?") != "0" and time.monotonic() < deadline:
        time.sleep(0.05)
    ok &= check("*IDN?", session.query("*IDN?").split(",")[:2], ["Quorvel", "Tivolan DDS Generator"])
    ok &= check("set 1", session.query(f"SOUR1:FREQ {frequency};*OPC?"), "1")
    wave = "SQU" if square else "TRI"
    ok &= check("set 2", session.query(f"SOUR2:FREQ:CW 2.5 kHz;:SOUR2:FUNC {wave};*OPC?"), "1")
    ok &= check("read back", session.query("FREQ?;:SOUR2:FREQ?;:SOUR2:FUNC?"),
                f"{frequency:.3f};2500.000;{wave}")
    session.write("SOUR3:FREQ 1")
    ok &= check("the error", session.query("SYST:ERR?"),
                '-114,"Header suffix out of range;SOUR3:FREQ"')
    ok &= check("the error queue emptied", session.query("SYST:ERR?"), '0,"No error"')
    return ok


def waits_for_the_lock(address):
    """Two VXI-11 links of PyVISA-py's own client, the second asking to wait for the first's lock:
    its wait ends with "locked by another link" once its lock time is up (the daemon's timer), and
    with the lock as soon as the first lets it go."""
    from pyvisa_py.protocols import vxi11

    holder = vxi11.CoreClient(address)
    waiter = vxi11.CoreClient(address)
    _, holding, _, _ = holder.create_link(1, False, 0, "inst0")
    _, waiting, _, _ = waiter.create_link(2, False, 0, "inst0")
    ok = check("the first link locks", holder.device_lock(holding, 0, 0), 0)
    asked = time.monotonic()
    ok &= check("the second's wait ends with the lock still held",
                waiter.device_lock(waiting, vxi11.OP_FLAG_WAIT_BLOCK, 300),
                vxi11.ErrorCodes.device_locked_by_another_link)
    print(f"the second link waited {time.monotonic() - asked:.2f} s for its 0.3 s")
    release = threading.Timer(0.3, lambda: holder.device_unlock(holding))
    release.start()
    ok &= check("the second gets the lock once the first lets it go",
                waiter.device_lock(waiting, vxi11.OP_FLAG_WAIT_BLOCK, GENEROUS_S * 1000), 0)
    release.join()
    ok &= check("the second lets it go", waiter.device_unlock(waiting), 0)
    for client, link in ((holder, holding), (waiter, waiting)):
        client.destroy_link(link)
        client.close()
    return ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--daemon", required=True)
    options = parser.parse_args()
    try:
        import pyvisa
        import pyvisa_py  # noqa: F401  the '@py' backend
    except ImportError:
        skip_or_fail("PyVISA and its pure-Python backend are missing: apt-get install "
                     "python3-pyvisa python3-pyvisa-py")
    if os.geteuid() != 0:
        skip_or_fail("the daemon's port mapper needs port 111, which only root may bind")

    address = f"127.{os.getpid() % 200 + 20}.{os.getpid() // 200 % 250 + 1}.1"
    daemon = Daemon(options.wine, options.prefix, options.daemon,
                    ["--simulate", "--listen", f"{address}:0", "--mdns"])
    ok = True
    try:
        listening = daemon.await_line(r"listening on [0-9.]+:(\d+)$")
        mapper = daemon.await_line(r"port mapper on |no port mapper")
        if listening is None or mapper is None:
            print("FAIL: the daemon did not start: " + " | ".join(daemon.log))
            return 1
        if "no port mapper" in mapper.group(0):
            skip_or_fail("port 111 is taken on " + address + ": " + daemon.log[-1])
        # Wine has no DNS-SD API (DnsServiceRegister): --mdns says so once and the daemon serves on.
        announced = daemon.await_line(r"--mdns: .*serving without an announcement|advertised as")
        ok &= check("--mdns says what became of the announcement", announced is not None, True)
        manager = pyvisa.ResourceManager("@py")

        raw = Session(manager, f"TCPIP::{address}::{listening.group(1)}::SOCKET")
        ok &= drive(raw, 440.0, True)

        instr = Session(manager, f"TCPIP::{address}::INSTR")
        # One instrument behind both: what the raw socket set, VXI-11 reads.
        ok &= check("the raw socket's settings over VXI-11", instr.query("FREQ?;:SOUR2:FUNC?"),
                    "440.000;SQU")
        ok &= drive(instr, 1234.5, False)
        ok &= check("VXI-11's settings over the raw socket", raw.query("FREQ?;:SOUR2:FUNC?"),
                    "1234.500;TRI")
        ok &= waits_for_the_lock(address)
        instr.close()
        raw.close()
        manager.close()
        print("closed")

        # Ctrl-C, as Wine gives a console program a SIGINT: the daemon ends the loop and says so.
        daemon.process.send_signal(signal.SIGINT)
        ok &= daemon.await_line(r"stopping on Ctrl-C") is not None
        ok &= check("exit status", daemon.process.wait(timeout=GENEROUS_S), 0)
        ok &= check("--mdns's lines", sum("--mdns" in line for line in daemon.log), 1)
    finally:
        if daemon.process.poll() is None:
            daemon.process.kill()
            daemon.process.wait()
    print("passed" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
