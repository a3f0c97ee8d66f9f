"""The Tivolan USB DDS audio generator from Python, as a pymeasure instrument.

    from tivolan import Tivolan
    gen = Tivolan("TCPIP::127.0.0.1::5025::SOCKET", visa_library="@py")
    gen.ch_1.frequency = 440

The instrument is tivolan-scpid's: the generator served over SCPI, on a raw socket or VXI-11.
"""
from tivolan.pymeasure import Tivolan, TivolanChannel

__all__ = ["Tivolan", "TivolanChannel"]
