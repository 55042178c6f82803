"""A real SMTP server with TLS for the tests: aiosmtpd on 127.0.0.1 and ports the kernel picks.

Usage: smtp_tls_server.py OUTDIR --cert PEM --key KEY [--auth login-plain|plain]
                          [--implicit] [--drop-handshake] [--inject-after-starttls]
                          [--pipelining]

The first port demands STARTTLS before a mail; AUTH is offered on encrypted connections
only, with the account of smtp_server.py: LOGIN and PLAIN, or PLAIN alone. --implicit adds a
second port that speaks TLS from the first byte. --drop-handshake makes both ports close the
connection as soon as the client's first TLS bytes arrive. --inject-after-starttls makes the
first port send a reply of its own in clear right behind its 220 to STARTTLS, then speak TLS
(EHLO with AUTH LOGIN, QUIT). --pipelining adds PIPELINING to the EHLO reply: aiosmtpd reads
and answers commands strictly in the order they come, which is all a pipelining client needs.

Prints the port(s) on one line on stdout as soon as it accepts connections. Mails are stored
in OUTDIR exactly as smtp_server.py stores them (NNNN.eml, then NNNN.json). The server ends
when its standard input closes or on SIGTERM.
"""

import argparse
import asyncio
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP

from smtp_server import Recorder, authenticator

TLS_FIRST_BYTES = 5


class PipeliningRecorder(Recorder):
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return responses[:-1] + ["250-PIPELINING", responses[-1]]


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


class MisbehavingPeer(asyncio.Protocol):
    """Greets and offers STARTTLS like a server would (unless implicit), then misbehaves at the
    switch to TLS: "drop" hangs up on the client's first TLS bytes; "inject" puts a reply of
    its own in clear behind the 220, completes the handshake, and answers the encrypted EHLO
    with AUTH LOGIN and QUIT with 221."""

    def __init__(self, mode, implicit, context):
        self.mode = mode
        self.implicit = implicit
        self.context = context
        self.tls_started = implicit
        self.upgrading = False
        self.pending = b""

    def connection_made(self, transport):
        self.transport = transport
        if not self.implicit:
            transport.write(b"220 serienmail-test ESMTP\r\n")

    def data_received(self, data):
        if self.tls_started and self.mode == "drop":
            self.transport.close()
            return
        self.pending += data
        self.answer_lines()

    def answer_lines(self):
        # Lines that arrive with the last handshake flight wait for the TLS transport.
        while b"\n" in self.pending and not self.upgrading:
            line, self.pending = self.pending.split(b"\n", 1)
            self.answer(line.strip().upper())

    def answer(self, line):
        if line.startswith(b"EHLO"):
            capabilities = b"250 AUTH LOGIN" if self.tls_started else b"250 STARTTLS"
            self.transport.write(b"250-serienmail-test\r\n" + capabilities + b"\r\n")
        elif line == b"STARTTLS":
            injected = b"250 eingeschleust\r\n" if self.mode == "inject" else b""
            self.transport.write(b"220 Ready to start TLS\r\n" + injected)
            self.tls_started = True
            if self.mode == "inject":
                # The client's first TLS bytes must wait for the TLS layer, not be read as lines.
                self.transport.pause_reading()
                self.upgrading = True
                asyncio.get_running_loop().create_task(self.upgrade())
        elif line == b"QUIT":
            self.transport.write(b"221 Bye\r\n")
            self.transport.close()
        else:
            self.transport.write(b"500 nicht hier\r\n")

    async def upgrade(self):
        loop = asyncio.get_running_loop()
        self.transport = await loop.start_tls(self.transport, self, self.context,
                                              server_side=True)
        self.upgrading = False
        self.answer_lines()


def smtp_factory(args, loop, handler, context, implicit):
    excluded = {"login-plain": [], "plain": ["LOGIN"]}[args.auth]

    def factory():
        return SMTP(handler,
                    hostname="serienmail-test",
                    tls_context=None if implicit else context,
                    require_starttls=not implicit,
                    authenticator=authenticator,
                    auth_require_tls=not implicit,
                    auth_exclude_mechanism=excluded,
                    loop=loop)
    return factory


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--auth", choices=["login-plain", "plain"], default="login-plain")
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--drop-handshake", action="store_true")
    parser.add_argument("--inject-after-starttls", action="store_true")
    parser.add_argument("--pipelining", action="store_true")
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    handler = (PipeliningRecorder if args.pipelining else Recorder)(args.outdir, [])
    context = tls_context(args.cert, args.key)

    def listener(implicit):
        if args.drop_handshake or args.inject_after_starttls:
            mode = "drop" if args.drop_handshake else "inject"
            return loop.create_server(lambda: MisbehavingPeer(mode, implicit, context),
                                      "127.0.0.1", 0)
        factory = smtp_factory(args, loop, handler, context, implicit)
        return loop.create_server(factory, "127.0.0.1", 0, ssl=context if implicit else None)

    servers = [await listener(False)]
    if args.implicit:
        servers.append(await listener(True))
    print(" ".join(str(s.sockets[0].getsockname()[1]) for s in servers), flush=True)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not os.read(0, 4096) else None)
    await stop.wait()
    for server in servers:
        server.close()


if __name__ == "__main__":
    asyncio.run(main())
