#!/usr/bin/env python3
"""PyVISA's pure-Python backend on TCPIP::127.0.0.1::INSTR, VISA's default resource: VXI-11, the
core channel found through the port mapper on port 111. Prints each answer on a line of its own,
"= <what>" before each step, for Vxi11PyvisaTest.cpp to compare."""
import sys
import time

import pyvisa


def main():
    manager = pyvisa.ResourceManager("@py")
    gen = manager.open_resource(
        "TCPIP::127.0.0.1::INSTR", read_termination="\n", write_termination="\n"
    )
    gen.timeout = 20000
    # The generator is bound at the daemon's first look for it: *TST? passes from then on.
    for _ in range(200):
        if gen.query("*TST?") == "0":
            break
        time.sleep(0.05)
    print("= idn")
    print(gen.query("*IDN?"))
    print("= set")
    print(gen.query("SOUR1:FREQ 440;*OPC?"))
    print(gen.query("SOUR2:FREQ:CW 2.5 kHz;:SOUR2:FUNC SQU;*OPC?"))
    print("= query")
    print(gen.query("FREQ?;:SOUR2:FREQ?;:SOUR2:FUNC?"))
    print("= error")
    gen.write("SOUR3:FREQ 1")
    print(gen.query("SYST:ERR?"))
    print("= status byte")
    gen.write("SOUR3:FREQ 1")
    print(gen.read_stb())
    gen.clear()
    print(gen.query("SYST:ERR?"))
    print("= sweep")
    gen.write("SOUR1:SWE:POIN 5;STAR 100;STOP 500;DWEL 0.05;:SOUR1:FREQ:MODE SWE")
    print(gen.query("INIT;*OPC?"))
    print(gen.query("SYST:ERR?"))
    print("= lock")
    gen.lock_excl()
    print(gen.query("*OPC?"))
    gen.unlock()
    gen.close()
    manager.close()
    print("= closed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
