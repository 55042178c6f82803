"""A real SMTP server for the tests: aiosmtpd on 127.0.0.1 and a port the kernel picks.

Usage: smtp_server.py OUTDIR [--no-auth] [--reject-rcpt ADDRESS]... [--fqdn-greeting]
       [--defer-rcpt ADDRESS]... [--defer-rcpt-once ADDRESS]...

Prints the port on stdout as soon as it accepts connections. Offers AUTH LOGIN without TLS
with the account USER / PASSWORD below (unless --no-auth). Every accepted mail is stored in
OUTDIR as NNNN.eml (the received bytes, dots already unstuffed) and then NNNN.json with the
envelope and the name the client greeted with; the sidecar appears last, so a mail is
complete once its sidecar exists. With --fqdn-greeting, EHLO and HELO with a name that is
neither dotted nor an address literal get 504, as a server that insists on a fully
qualified greeting answers.
The server ends when its standard input closes or on SIGTERM.
"""

import argparse
import asyncio
import json
import os
import signal
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER = "tester"
PASSWORD = "Geheim!42"


class Recorder:
    def __init__(self, outdir, rejected, deferred=(), deferred_once=()):
        self.outdir = outdir
        self.rejected = {a.lower() for a in rejected}
        self.deferred = {a.lower() for a in deferred}
        self.deferred_once = {a.lower() for a in deferred_once}
        self.count = 0
        self.connections = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.rejected:
            return "550 5.1.1 Mailbox unavailable"
        if address.lower() in self.deferred:
            return "451 4.7.1 Try again later"
        if address.lower() in self.deferred_once:
            self.deferred_once.discard(address.lower())
            return "451 4.7.1 Try again later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, "%04d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        login = session.auth_data
        if not hasattr(session, "serial"):
            self.connections += 1
            session.serial = self.connections
        sidecar = {
            "connection": session.serial,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "size": len(envelope.original_content),
            "authenticated": bool(session.authenticated),
            "login": login.decode("latin-1") if isinstance(login, bytes) else login,
            "greeting": session.host_name,
        }
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            json.dump(sidecar, f)
        os.replace(base + ".tmp", base + ".json")
        return "250 OK queued"


def qualified_greeting(name):
    return "." in name or (name.startswith("[") and name.endswith("]"))


def refused_greeting(name):
    return "504 5.5.2 <%s>: Helo command rejected: need fully-qualified hostname" % name


class FqdnGreetingRecorder(Recorder):
    async def handle_HELO(self, server, session, envelope, hostname):
        if not qualified_greeting(hostname):
            return refused_greeting(hostname)
        session.host_name = hostname
        return "250 %s" % server.hostname

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        if not qualified_greeting(hostname):
            return [refused_greeting(hostname)]
        session.host_name = hostname
        return responses


def authenticator(server, session, envelope, mechanism, auth_data):
    if (isinstance(auth_data, LoginPassword)
            and auth_data.login == USER.encode()
            and auth_data.password == PASSWORD.encode()):
        return AuthResult(success=True, auth_data=auth_data.login)
    return AuthResult(success=False, handled=False)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--no-auth", action="store_true")
    parser.add_argument("--reject-rcpt", action="append", default=[])
    parser.add_argument("--fqdn-greeting", action="store_true")
    parser.add_argument("--defer-rcpt", action="append", default=[])
    parser.add_argument("--defer-rcpt-once", action="append", default=[])
    args = parser.parse_args()

    loop = asyncio.get_running_loop()
    recorder = FqdnGreetingRecorder if args.fqdn_greeting else Recorder
    handler = recorder(args.outdir, args.reject_rcpt, args.defer_rcpt, args.defer_rcpt_once)

    def factory():
        return SMTP(handler,
                    hostname="serienmail-test",
                    authenticator=None if args.no_auth else authenticator,
                    auth_require_tls=args.no_auth,
                    loop=loop)

    server = await loop.create_server(factory, host="127.0.0.1", port=0)
    print(server.sockets[0].getsockname()[1], flush=True)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not os.read(0, 4096) else None)
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
