"""The pymeasure driver over PyVISA's pure-Python backend against tivolan-scpid --simulate on
the loopback address, through the raw socket resource: both channels set and read back, the
common commands, and the error queue after bad values sent raw.

The daemon is the one the build made, named by TIVOLAN_SCPID. Where pymeasure, PyVISA or its
pure-Python backend is missing, the tests are skipped with a message; with CI=true they fail."""
import os
import queue
import re
import subprocess
import threading
import time
import unittest

try:
    import pymeasure  # noqa: F401 (only whether they are there)
    import pyvisa  # noqa: F401
    import pyvisa_py  # noqa: F401
except ImportError as error:
    MISSING = (
        f"{error.name} is missing: apt-get install python3-pymeasure python3-pyvisa "
        "python3-pyvisa-py"
    )
else:
    MISSING = None
    from tivolan import Tivolan

# Bounds on a loaded machine, never expectations: each wait ends as soon as its event comes.
STARTUP_TIMEOUT_S = 60
VISA_TIMEOUT_MS = 20000
# The DDS makes tuning word × 25 MHz / 2^28: the synthesized frequency is below the one set by
# less than one step.
DDS_STEP_HZ = 25e6 / 2**28


def skip_or_fail(why):
    if os.environ.get("CI") == "true":
        raise AssertionError(f"{why} (CI=true: it must run)")
    raise unittest.SkipTest(why)


class SimulatedDaemon:
    """tivolan-scpid --simulate on 127.0.0.1, on the port the system gives it."""

    def __init__(self, program):
        self.process = subprocess.Popen(
            [program, "--simulate", "--no-vxi11", "--listen", "127.0.0.1:0"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.lines = queue.Queue()
        # Read to the end, so that the daemon's log never fills the pipe and blocks it.
        threading.Thread(target=self._read_log, daemon=True).start()
        self.log = []
        self.port = self._wait_for_port()

    def _read_log(self):
        for line in self.process.stderr:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def _wait_for_port(self):
        deadline = time.monotonic() + STARTUP_TIMEOUT_S
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            self.log.append(line)
            listening = re.search(r"listening on 127\.0\.0\.1:(\d+)$", line)
            if listening:
                return int(listening.group(1))
        self.stop()
        raise AssertionError(f"tivolan-scpid did not say where it listens: {self.log}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=STARTUP_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()


class DaemonTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if MISSING:
            skip_or_fail(MISSING)
        program = os.environ.get("TIVOLAN_SCPID")
        if not program or not os.access(program, os.X_OK):
            skip_or_fail(f"TIVOLAN_SCPID does not name the daemon to test: {program!r}")
        cls.daemon = SimulatedDaemon(program)
        try:
            cls.gen = Tivolan(
                f"TCPIP::127.0.0.1::{cls.daemon.port}::SOCKET",
                visa_library="@py",
                timeout=VISA_TIMEOUT_MS,
            )
            cls._wait_until_bound()
        except BaseException:
            cls.daemon.stop()
            raise

    @classmethod
    def _wait_until_bound(cls):
        # The simulated generator is bound at the daemon's first look for it: *TST? passes from
        # then on.
        deadline = time.monotonic() + STARTUP_TIMEOUT_S
        while cls.gen.ask("*TST?").strip() != "0":
            if time.monotonic() > deadline:
                raise AssertionError("the daemon never bound its simulated generator")
            time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.gen.adapter.connection.close()
        cls.daemon.stop()

    def setUp(self):
        self.gen.reset()
        self.gen.clear()

    def test_the_resource_string_opens_a_visa_connection_with_newline_terminations(self):
        connection = self.gen.adapter.connection
        self.assertEqual(connection.read_termination, "\n")
        self.assertEqual(connection.write_termination, "\n")
        self.assertRegex(self.gen.id, r"^Quorvel,Tivolan DDS Generator,SIMULATED,\S+$")

    def test_reset_gives_the_start_up_settings_on_both_channels(self):
        self.gen.ch_2.frequency = 20
        self.gen.ch_2.shape = "square"
        self.gen.ch_2.output_enabled = False
        self.gen.reset()
        for channel in (self.gen.ch_1, self.gen.ch_2):
            with self.subTest(channel=channel.id):
                self.assertEqual(channel.frequency, 1000.0)
                self.assertEqual(channel.shape, "sine")
                self.assertIs(channel.output_enabled, True)
        self.assertEqual(self.gen.check_errors(), [])

    def test_each_channel_reads_back_what_was_set_and_leaves_the_other_alone(self):
        settings = {
            self.gen.ch_1: (440.125, "triangle", False),
            self.gen.ch_2: (4294967.295, "square", True),
        }
        for channel, (frequency, shape, enabled) in settings.items():
            channel.frequency = frequency
            channel.shape = shape
            channel.output_enabled = enabled
        for channel, (frequency, shape, enabled) in settings.items():
            with self.subTest(channel=channel.id):
                self.assertEqual(channel.frequency, frequency)
                self.assertEqual(channel.shape, shape)
                self.assertIs(channel.output_enabled, enabled)
                synthesized = channel.synthesized_frequency
                self.assertLessEqual(synthesized, frequency)
                self.assertGreater(synthesized, frequency - DDS_STEP_HZ)
        self.assertEqual(self.gen.check_errors(), [])

    def test_check_errors_reports_bad_values_sent_raw_and_empties_the_queue(self):
        self.gen.ch_1.frequency = 250
        self.gen.write("SOUR1:FREQ 5000000")
        self.gen.write("SOUR2:FUNC SAW")
        errors = self.gen.check_errors()
        self.assertEqual([code for code, _ in errors], [-222, -224], errors)
        self.assertIn("4294967.295", errors[0][1])
        self.assertIn("SAW", errors[1][1])
        self.assertEqual(self.gen.check_errors(), [])
        self.assertEqual(self.gen.ch_1.frequency, 250.0)
        self.assertEqual(self.gen.ch_2.shape, "sine")

    def test_shutdown_leaves_both_outputs_off(self):
        self.gen.shutdown()
        self.assertIs(self.gen.ch_1.output_enabled, False)
        self.assertIs(self.gen.ch_2.output_enabled, False)
        self.assertEqual(self.gen.check_errors(), [])

    def test_a_value_the_validator_refuses_never_reaches_the_daemon(self):
        with self.assertRaises(ValueError):
            self.gen.ch_1.frequency = 5e6
        with self.assertRaises(ValueError):
            self.gen.ch_2.shape = "sawtooth"
        self.assertEqual(self.gen.check_errors(), [])
        self.assertEqual(self.gen.ch_1.frequency, 1000.0)


if __name__ == "__main__":
    unittest.main()
