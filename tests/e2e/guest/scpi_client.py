#!/usr/bin/env python3
"""SCPI clients for the e2e.scpi guest test, all on 127.0.0.1.

  scpi_client.py session             one PyVISA connection held open: reads "q <line>" (query) and
                                     "w <line>" (write) from standard input, prints each answer as
                                     "= <answer>" (or "! <error>"), flushed, until the input ends
  scpi_client.py query <line>...     one PyVISA connection, one query each, the answers one a line
  scpi_client.py instr <line>...     the same over VXI-11: TCPIP::127.0.0.1::INSTR, VISA's default
                                     resource, found through the port mapper on port 111
  scpi_client.py flood               1 MiB without a newline, then "*OPC?" and SYST:ERR?: prints
                                     both answers
  scpi_client.py midcommand          sends half a command and goes
  scpi_client.py churn <count>       opens and drops that many connections
"""
import socket
import sys

HOST = "127.0.0.1"
PORT = 5025
RESOURCE = f"TCPIP::{HOST}::{PORT}::SOCKET"
VXI11_RESOURCE = f"TCPIP::{HOST}::INSTR"
TIMEOUT_MS = 60000  # generous: the guest is emulated


def open_instrument(resource=RESOURCE):
    import pyvisa

    manager = pyvisa.ResourceManager("@py")
    instrument = manager.open_resource(resource)
    instrument.read_termination = "\n"
    instrument.write_termination = "\n"
    instrument.timeout = TIMEOUT_MS
    return instrument


def session():
    instrument = open_instrument()
    print("= connected", flush=True)
    for line in sys.stdin:
        line = line.rstrip("\n")
        kind, _, command = line.partition(" ")
        try:
            if kind == "q":
                print("= " + instrument.query(command), flush=True)
            elif kind == "w":
                instrument.write(command)
                print("= written", flush=True)
        except Exception as error:  # a VISA timeout, a closed connection: the test says which
            print(f"! {type(error).__name__}: {error}", flush=True)
    instrument.close()


def raw_connection():
    connection = socket.create_connection((HOST, PORT), timeout=TIMEOUT_MS / 1000)
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return connection


def read_line(connection):
    data = b""
    while not data.endswith(b"\n"):
        chunk = connection.recv(4096)
        if not chunk:
            return "<closed>"
        data += chunk
    return data.decode().rstrip("\n")


def flood():
    with raw_connection() as connection:
        connection.sendall(b"F" * (1 << 20))
        connection.sendall(b"\n*OPC?\n")
        print(read_line(connection))
        connection.sendall(b"SYST:ERR?\n")
        print(read_line(connection))


def midcommand():
    with raw_connection() as connection:
        connection.sendall(b"SOUR1:FREQ 12")


def churn(count):
    for _ in range(count):
        raw_connection().close()


def main():
    mode = sys.argv[1]
    if mode == "session":
        session()
    elif mode in ("query", "instr"):
        instrument = open_instrument(RESOURCE if mode == "query" else VXI11_RESOURCE)
        for line in sys.argv[2:]:
            print(instrument.query(line))
        instrument.close()
    elif mode == "flood":
        flood()
    elif mode == "midcommand":
        midcommand()
    elif mode == "churn":
        churn(int(sys.argv[2]))
    else:
        sys.exit(f"scpi_client.py: unknown mode {mode}")


if __name__ == "__main__":
    main()
