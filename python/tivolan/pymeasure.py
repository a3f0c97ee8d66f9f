"""A pymeasure driver for the Tivolan generator, as tivolan-scpid serves it over SCPI.

Written against pymeasure 0.9 (Debian 12), which has no channels: each generator is a small
object whose commands name it as {ch} and go through the instrument's connection. Where a newer
pymeasure has its Channel class, that class is the base instead and does the same.
"""
import logging

from pymeasure.instruments import Instrument
from pymeasure.instruments.validators import strict_discrete_set, strict_range

try:
    from pymeasure.instruments import Channel as _ChannelBase  # pymeasure 0.11 and later
except ImportError:  # pymeasure 0.9 and 0.10

    class _ChannelBase:
        """What pymeasure's Channel does: {ch} in a command becomes the channel's number, and
        the command goes through the parent instrument."""

        placeholder = "ch"

        def __init__(self, parent, id):
            self.parent = parent
            self.id = id

        def insert_id(self, command):
            return command.format_map({self.placeholder: self.id})

        def write(self, command):
            self.parent.write(self.insert_id(command))

        def ask(self, command):
            return self.parent.ask(self.insert_id(command))

        def values(self, command, **kwargs):
            return self.parent.values(self.insert_id(command), **kwargs)

        def check_errors(self):
            return self.parent.check_errors()


log = logging.getLogger(__name__)
log.addHandler(logging.NullHandler())

# The frequency field of the generator's report: a whole number of millihertz in 32 bits.
FREQUENCY_RANGE_HZ = [0.0, 4294967.295]
# The waveforms by the names a script uses, to the words the daemon answers FUNCtion? with.
SHAPE_WORDS = {"sine": "SIN", "triangle": "TRI", "square": "SQU"}
# The daemon's queue is bounded (it ends in -350 "Queue overflow"); this bounds the reads of a
# check for an instrument that never says 0.
MAX_ERRORS_READ = 100


class TivolanChannel(_ChannelBase):
    """One of the generator's two DDS channels (SOURce1 and SOURce2, OUTPut1 and OUTPut2)."""

    frequency = Instrument.control(
        "SOUR{ch}:FREQ?",
        "SOUR{ch}:FREQ %.3f",
        """The frequency in hertz (float, 0 to 4294967.295), set in millihertz steps.""",
        validator=strict_range,
        values=FREQUENCY_RANGE_HZ,
    )

    synthesized_frequency = Instrument.measurement(
        "SOUR{ch}:FREQ:SYNT?",
        """The frequency in hertz that the DDS really makes from its truncated tuning word
        (read only).""",
    )

    shape = Instrument.control(
        "SOUR{ch}:FUNC?",
        "SOUR{ch}:FUNC %s",
        """The waveform: "sine", "triangle" or "square".""",
        validator=strict_discrete_set,
        values=SHAPE_WORDS,
        map_values=True,
    )

    output_enabled = Instrument.control(
        "OUTP{ch}?",
        "OUTP{ch} %d",
        """Whether the channel's output is on (bool).""",
        validator=strict_discrete_set,
        values={True: 1, False: 0},
        map_values=True,
    )


class Tivolan(Instrument):
    """The Tivolan DDS audio generator, served by tivolan-scpid.

    :param adapter: a pymeasure adapter, or a VISA resource string
        ("TCPIP::host::5025::SOCKET", "TCPIP::host::INSTR"), opened with the keyword arguments
        (visa_library="@py" for PyVISA's pure-Python backend)
    :param name: the instrument's name in pymeasure's logs

    Its channels are ch_1 and ch_2.
    """

    def __init__(self, adapter, name="Tivolan DDS generator", **kwargs):
        if isinstance(adapter, str):
            # The daemon ends every command and every answer with a newline, on either
            # transport, and takes nothing else.
            kwargs["read_termination"] = "\n"
            kwargs["write_termination"] = "\n"
        super().__init__(adapter, name, includeSCPI=True, **kwargs)
        self.ch_1 = TivolanChannel(self, 1)
        self.ch_2 = TivolanChannel(self, 2)

    @property
    def id(self):
        """Maker, model, the generator's serial number and the daemon's version (*IDN?)."""
        return self.ask("*IDN?").strip()

    def reset(self):
        """Sends the panel's start-up settings: both channels on, sine, 1000 Hz (*RST)."""
        self.write("*RST")

    def clear(self):
        """Clears the status registers and the error queue (*CLS)."""
        self.write("*CLS")

    def shutdown(self):
        """Switches both channels' outputs off, as a pymeasure procedure ends."""
        self.ch_1.output_enabled = False
        self.ch_2.output_enabled = False
        super().shutdown()

    def check_errors(self):
        """Reads the error queue until it is empty, logging each error; returns them as
        (code, message) pairs, oldest first."""
        errors = []
        for _ in range(MAX_ERRORS_READ):
            code, message = self._next_error()
            if code == 0:
                break
            log.error("%s: error %d, %s", self.name, code, message)
            errors.append((code, message))
        return errors

    def _next_error(self):
        # The answer is <code>,"<message>"; the message may hold commas itself.
        code, _, message = self.ask("SYST:ERR?").strip().partition(",")
        return int(code), message.strip('"')
