"""A real SMTP server with TLS for the tests: aiosmtpd on 127.0.0.1 and ports the kernel picks.

Usage: smtp_tls_server.py OUTDIR --cert PEM --key KEY [--auth login-plain|plain|none]
                          [--no-starttls] [--implicit] [--drop-handshake]

The first port demands STARTTLS before a mail (or, with --no-starttls, offers no encryption
at all); AUTH is offered on encrypted connections only, with the account of smtp_server.py:
LOGIN and PLAIN, or PLAIN alone. --implicit adds a second port that speaks TLS from the first
byte. --drop-handshake makes both ports close the connection as soon as the client's first
TLS bytes arrive.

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


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


class HandshakeDropper(asyncio.Protocol):
    """Greets and offers STARTTLS like a server would (unless implicit), then hangs up on the
    client's first TLS bytes."""

    def __init__(self, implicit):
        self.implicit = implicit
        self.tls_started = implicit
        self.pending = b""

    def connection_made(self, transport):
        self.transport = transport
        if not self.implicit:
            transport.write(b"220 serienmail-test ESMTP\r\n")

    def data_received(self, data):
        if self.tls_started:
            self.transport.close()
            return
        self.pending += data
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            self.answer(line.strip().upper())

    def answer(self, line):
        if line.startswith(b"EHLO"):
            self.transport.write(b"250-serienmail-test\r\n250 STARTTLS\r\n")
        elif line == b"STARTTLS":
            self.transport.write(b"220 Ready to start TLS\r\n")
            self.tls_started = True
        else:
            self.transport.write(b"500 nicht hier\r\n")


def smtp_factory(args, loop, handler, context, implicit):
    excluded = {"login-plain": [], "plain": ["LOGIN"], "none": []}[args.auth]

    def factory():
        return SMTP(handler,
                    hostname="serienmail-test",
                    tls_context=None if implicit or args.no_starttls else context,
                    require_starttls=not implicit and not args.no_starttls,
                    authenticator=None if args.auth == "none" else authenticator,
                    auth_require_tls=not implicit,
                    auth_exclude_mechanism=excluded,
                    loop=loop)
    return factory


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--auth", choices=["login-plain", "plain", "none"], default="login-plain")
    parser.add_argument("--no-starttls", action="store_true")
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--drop-handshake", action="store_true")
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    handler = Recorder(args.outdir, [])
    context = tls_context(args.cert, args.key)

    def listener(implicit):
        if args.drop_handshake:
            return loop.create_server(lambda: HandshakeDropper(implicit), "127.0.0.1", 0)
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
