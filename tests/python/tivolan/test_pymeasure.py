"""The pymeasure driver against a recording adapter: the exact command each property and method
sends, what it makes of the answers, and the values it refuses without sending anything."""
import math
import os
import unittest

try:
    import pymeasure  # noqa: F401 (only whether it is there)
except ImportError as error:
    MISSING = f"pymeasure is missing ({error}): apt-get install python3-pymeasure"
    Adapter = object  # every test is skipped
else:
    MISSING = None
    from pymeasure.adapters import Adapter

    from tivolan import Tivolan
    from tivolan.pymeasure import MAX_ERRORS_READ


def skip_or_fail(why):
    if os.environ.get("CI") == "true":
        raise AssertionError(f"{why} (CI=true: it must run)")
    raise unittest.SkipTest(why)


class RecordingAdapter(Adapter):
    """Keeps every command written and answers reads from a script, in order."""

    def __init__(self, answers=()):
        super().__init__()
        self.sent = []
        self.answers = list(answers)

    def write(self, command):
        self.sent.append(command)

    def read(self):
        if not self.answers:
            raise AssertionError(f"read with no answer scripted, after {self.sent}")
        return self.answers.pop(0) + "\n"


class DriverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if MISSING:
            skip_or_fail(MISSING)

    def generator(self, answers=()):
        adapter = RecordingAdapter(answers)
        return Tivolan(adapter), adapter

    def test_reads_send_one_query_and_convert_the_answer(self):
        cases = [
            # (what is read, the daemon's answer, the query, the value)
            (lambda g: g.ch_1.frequency, "1000.000", "SOUR1:FREQ?", 1000.0),
            (lambda g: g.ch_2.frequency, "4294967.295", "SOUR2:FREQ?", 4294967.295),
            (lambda g: g.ch_1.synthesized_frequency, "999.996185", "SOUR1:FREQ:SYNT?", 999.996185),
            (lambda g: g.ch_2.synthesized_frequency, "0.000000", "SOUR2:FREQ:SYNT?", 0.0),
            (lambda g: g.ch_1.shape, "SIN", "SOUR1:FUNC?", "sine"),
            (lambda g: g.ch_2.shape, "TRI", "SOUR2:FUNC?", "triangle"),
            (lambda g: g.ch_1.shape, "SQU", "SOUR1:FUNC?", "square"),
            (lambda g: g.ch_1.output_enabled, "1", "OUTP1?", True),
            (lambda g: g.ch_2.output_enabled, "0", "OUTP2?", False),
            (
                lambda g: g.id,
                "Quorvel,Tivolan DDS Generator,SIMULATED,0.1.0",
                "*IDN?",
                "Quorvel,Tivolan DDS Generator,SIMULATED,0.1.0",
            ),
        ]
        for read, answer, query, expected in cases:
            with self.subTest(query=query, answer=answer):
                gen, adapter = self.generator([answer])
                value = read(gen)
                self.assertEqual(adapter.sent, [query])
                self.assertEqual(value, expected)
                self.assertIs(type(value), type(expected))

    def test_writes_send_one_command(self):
        cases = [
            # (channel, property, value, the command)
            ("ch_1", "frequency", 440, "SOUR1:FREQ 440.000"),
            ("ch_2", "frequency", 1234.5678, "SOUR2:FREQ 1234.568"),
            ("ch_1", "frequency", 0, "SOUR1:FREQ 0.000"),
            ("ch_2", "frequency", 4294967.295, "SOUR2:FREQ 4294967.295"),
            ("ch_1", "shape", "sine", "SOUR1:FUNC SIN"),
            ("ch_2", "shape", "triangle", "SOUR2:FUNC TRI"),
            ("ch_1", "shape", "square", "SOUR1:FUNC SQU"),
            ("ch_1", "output_enabled", True, "OUTP1 1"),
            ("ch_2", "output_enabled", False, "OUTP2 0"),
        ]
        for channel, name, value, command in cases:
            with self.subTest(channel=channel, name=name, value=value):
                gen, adapter = self.generator()
                setattr(getattr(gen, channel), name, value)
                self.assertEqual(adapter.sent, [command])

    def test_reset_and_clear_send_the_common_commands(self):
        for method, command in [("reset", "*RST"), ("clear", "*CLS")]:
            with self.subTest(method=method):
                gen, adapter = self.generator()
                getattr(gen, method)()
                self.assertEqual(adapter.sent, [command])

    def test_shutdown_switches_both_outputs_off(self):
        gen, adapter = self.generator()
        gen.shutdown()
        self.assertEqual(adapter.sent, ["OUTP1 0", "OUTP2 0"])
        self.assertTrue(gen.isShutdown)

    def test_refuses_values_outside_the_generator_without_sending(self):
        cases = [
            ("frequency", -0.001),
            ("frequency", 4294967.2951),
            ("frequency", 5e6),
            ("frequency", math.nan),
            ("frequency", math.inf),
            ("frequency", -math.inf),
            ("shape", "sawtooth"),
            ("shape", "SIN"),
            ("shape", "Sine"),
            ("shape", ""),
            ("output_enabled", "ON"),
            ("output_enabled", 2),
        ]
        for name, value in cases:
            for channel in ("ch_1", "ch_2"):
                with self.subTest(channel=channel, name=name, value=value):
                    gen, adapter = self.generator()
                    with self.assertRaises(ValueError):
                        setattr(getattr(gen, channel), name, value)
                    self.assertEqual(adapter.sent, [])

    def test_synthesized_frequency_cannot_be_set(self):
        gen, adapter = self.generator()
        with self.assertRaises(AttributeError):
            gen.ch_1.synthesized_frequency = 1000.0
        self.assertEqual(adapter.sent, [])

    def test_check_errors_empties_the_queue_oldest_first(self):
        gen, adapter = self.generator(
            [
                '-222,"Data out of range;0 to 4294967.295 Hz"',
                '-224,"Illegal parameter value;SAW, or worse"',
                '0,"No error"',
            ]
        )
        with self.assertLogs("tivolan.pymeasure", level="ERROR") as logged:
            errors = gen.check_errors()
        self.assertEqual(
            errors,
            [
                (-222, "Data out of range;0 to 4294967.295 Hz"),
                (-224, "Illegal parameter value;SAW, or worse"),
            ],
        )
        self.assertEqual(adapter.sent, ["SYST:ERR?"] * 3)
        self.assertEqual(len(logged.records), 2)
        self.assertIn("-224", logged.output[1])

    def test_check_errors_on_an_empty_queue_reads_once(self):
        gen, adapter = self.generator(['0,"No error"'])
        self.assertEqual(gen.check_errors(), [])
        self.assertEqual(adapter.sent, ["SYST:ERR?"])

    def test_check_errors_stops_on_an_instrument_that_never_says_no_error(self):
        gen, adapter = self.generator(['-350,"Queue overflow"'] * (MAX_ERRORS_READ + 5))
        with self.assertLogs("tivolan.pymeasure", level="ERROR"):
            errors = gen.check_errors()
        self.assertEqual(len(errors), MAX_ERRORS_READ)
        self.assertEqual(len(adapter.sent), MAX_ERRORS_READ)

    def test_the_two_channels_are_distinct(self):
        gen, _ = self.generator()
        self.assertIsNot(gen.ch_1, gen.ch_2)
        self.assertEqual((gen.ch_1.id, gen.ch_2.id), (1, 2))
        self.assertIs(gen.ch_1.parent, gen)
        self.assertEqual(gen.name, "Tivolan DDS generator")


if __name__ == "__main__":
    unittest.main()
