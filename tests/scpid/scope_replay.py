#!/usr/bin/env python3
"""A scope's Bode plot as it reaches its generator over VXI-11, written from the protocols alone
(ONC RPC, RFC 5531; the port mapper, RFC 1833; VXI-11's core channel), so that it shares nothing
with the daemon it drives. It reads one command a line from standard input and, as the scopes do,
asks the port mapper for the core channel's port afresh for each, connects to it afresh, creates a
link, writes the command, reads the answer of a query, destroys the link and goes. For each it
prints one line, flushed:

    <core port> <answer>        the answer of a query ("-" after a command without one)
    <core port> error: <what>   what failed, and the sequence goes on as a scope's does

Usage: scope_replay.py tcp|udp [host [port mapper port]]
The first word is how the port mapper is asked: over TCP, or in a UDP datagram as newer scopes
do (a new socket each time, so a new source port, as those that cannot reuse one). The TCP run
ends each command with a newline; the UDP run sends it bare, its end said only by the END flag:
scopes' firmware does either."""
import os
import socket
import struct
import sys

TIMEOUT_S = 60  # generous: the machine may be busy or emulated

# ONC RPC version 2 (RFC 5531, section 9).
RPC_VERSION = 2
CALL = 0
REPLY = 1
MSG_ACCEPTED = 0
SUCCESS = 0
AUTH_NONE = 0
LAST_FRAGMENT = 0x80000000  # record marking (section 11)

# The port mapper, version 2 (RFC 1833, section 3).
PMAP_PROG = 100000
PMAP_VERS = 2
PMAPPROC_GETPORT = 3
IPPROTO_TCP = 6

# VXI-11's core channel (its RPCL: DEVICE_CORE, version 1).
DEVICE_CORE = 0x0607AF
DEVICE_CORE_VERSION = 1
CREATE_LINK = 10
DEVICE_WRITE = 11
DEVICE_READ = 12
DESTROY_LINK = 23
FLAG_END = 0x08
REASON_END = 0x04
READ_REQUEST_BYTES = 1024
IO_TIMEOUT_MS = 10000


class Failure(Exception):
    pass


def u32(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def opaque(data):
    return u32(len(data)) + data + b"\0" * (-len(data) % 4)


class Reader:
    """XDR's fields in order off a reply's results."""

    def __init__(self, data):
        self.data = data
        self.at = 0

    def u32(self):
        if self.at + 4 > len(self.data):
            raise Failure("the reply ends early")
        (value,) = struct.unpack_from(">I", self.data, self.at)
        self.at += 4
        return value

    def i32(self):
        value = self.u32()
        return value - (1 << 32) if value & 0x80000000 else value

    def opaque(self):
        length = self.u32()
        if self.at + length > len(self.data):
            raise Failure("an opaque field runs past the reply")
        value = self.data[self.at : self.at + length]
        self.at += length + (-length % 4)
        return value


def call_message(xid, program, version, procedure, arguments):
    header = u32(xid) + u32(CALL) + u32(RPC_VERSION)
    header += u32(program) + u32(version) + u32(procedure)
    header += u32(AUTH_NONE) + u32(0) + u32(AUTH_NONE) + u32(0)  # credentials, verifier
    return header + arguments


def results_of(reply, xid):
    """The results of an accepted, successful reply to the call xid."""
    reader = Reader(reply)
    if reader.u32() != xid:
        raise Failure("a reply to another call")
    if reader.u32() != REPLY:
        raise Failure("a message that is no reply")
    if reader.u32() != MSG_ACCEPTED:
        raise Failure("the call was denied")
    reader.u32()  # the verifier's flavour
    reader.opaque()  # and its body
    status = reader.u32()
    if status != SUCCESS:
        raise Failure(f"the call was not accepted (accept_stat {status})")
    return Reader(reply[reader.at :])


def receive_exactly(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise Failure("the server closed the connection")
        data += chunk
    return data


def receive_record(sock):
    record = b""
    while True:
        (header,) = struct.unpack(">I", receive_exactly(sock, 4))
        record += receive_exactly(sock, header & ~LAST_FRAGMENT)
        if header & LAST_FRAGMENT:
            return record


class StreamClient:
    """Calls over one TCP connection, each a record of one fragment."""

    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=TIMEOUT_S)
        self.xid = int.from_bytes(os.urandom(4), "big")

    def call(self, program, version, procedure, arguments):
        self.xid = (self.xid + 1) & 0xFFFFFFFF
        message = call_message(self.xid, program, version, procedure, arguments)
        self.sock.sendall(u32(LAST_FRAGMENT | len(message)) + message)
        return results_of(receive_record(self.sock), self.xid)

    def close(self):
        self.sock.close()


def mapping(program, version):
    return u32(program) + u32(version) + u32(IPPROTO_TCP) + u32(0)


def core_port_over_tcp(host, mapper_port):
    client = StreamClient(host, mapper_port)
    try:
        results = client.call(
            PMAP_PROG, PMAP_VERS, PMAPPROC_GETPORT, mapping(DEVICE_CORE, DEVICE_CORE_VERSION)
        )
        return results.u32()
    finally:
        client.close()


def core_port_over_udp(host, mapper_port):
    # A datagram is a whole message, without record marking (RFC 5531, section 11).
    xid = int.from_bytes(os.urandom(4), "big")
    message = call_message(
        xid, PMAP_PROG, PMAP_VERS, PMAPPROC_GETPORT, mapping(DEVICE_CORE, DEVICE_CORE_VERSION)
    )
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.settimeout(TIMEOUT_S)
        sock.sendto(message, (host, mapper_port))
        while True:
            reply, _ = sock.recvfrom(65536)
            if reply[:4] == u32(xid):  # a late answer to another call is no answer
                return results_of(reply, xid).u32()


def check(error, procedure):
    if error != 0:
        raise Failure(f"{procedure} answered VXI-11 error {error}")


def exchange(host, core_port, command, terminator):
    """One command over a link of its own; the answer of a query, or None."""
    client = StreamClient(host, core_port)
    try:
        client_id = os.getpid() & 0x7FFFFFFF
        created = client.call(
            DEVICE_CORE,
            DEVICE_CORE_VERSION,
            CREATE_LINK,
            u32(client_id) + u32(0) + u32(0) + opaque(b"inst0"),
        )
        check(created.i32(), "create_link")
        link = created.i32()
        data = (command + terminator).encode("ascii")
        written = client.call(
            DEVICE_CORE,
            DEVICE_CORE_VERSION,
            DEVICE_WRITE,
            u32(link) + u32(IO_TIMEOUT_MS) + u32(0) + u32(FLAG_END) + opaque(data),
        )
        check(written.i32(), "device_write")
        if written.u32() != len(data):
            raise Failure("device_write took less than the whole command")
        answer = None
        if "?" in command:
            answer = b""
            while True:
                read = client.call(
                    DEVICE_CORE,
                    DEVICE_CORE_VERSION,
                    DEVICE_READ,
                    u32(link)
                    + u32(READ_REQUEST_BYTES)
                    + u32(IO_TIMEOUT_MS)
                    + u32(0)
                    + u32(0)
                    + u32(0),
                )
                check(read.i32(), "device_read")
                reason = read.i32()
                answer += read.opaque()
                if reason & REASON_END:
                    break
            answer = answer.decode("ascii", "replace").rstrip("\n")
        destroyed = client.call(DEVICE_CORE, DEVICE_CORE_VERSION, DESTROY_LINK, u32(link))
        check(destroyed.i32(), "destroy_link")
        return answer
    finally:
        client.close()


def main(argv):
    if len(argv) < 2 or argv[1] not in ("tcp", "udp"):
        print(__doc__, file=sys.stderr)
        return 2
    ask = core_port_over_tcp if argv[1] == "tcp" else core_port_over_udp
    terminator = "\n" if argv[1] == "tcp" else ""
    host = argv[2] if len(argv) > 2 else "127.0.0.1"
    mapper_port = int(argv[3]) if len(argv) > 3 else 111
    for line in sys.stdin:
        command = line.rstrip("\n")
        port = 0
        try:
            port = ask(host, mapper_port)
            if port == 0:
                raise Failure("the port mapper knows no core channel")
            answer = exchange(host, port, command, terminator)
            print(f"{port} {'-' if answer is None else answer}", flush=True)
        except (Failure, OSError) as failure:
            print(f"{port} error: {failure}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
