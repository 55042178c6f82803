"""An SMTP sink on 127.0.0.1 that demands STARTTLS and a login, then takes mails and drops them.

Usage: tls_sink.py CERT KEY USER PASSWORD PORT_FILE STATS_FILE

Offers PIPELINING, 8BITMIME and STARTTLS in clear; after the switch PIPELINING, 8BITMIME and
AUTH LOGIN PLAIN. MAIL is refused (530) before TLS and login. Replies to commands that
arrived together go out together, as a pipelining server sends them. Writes its port to
PORT_FILE once it accepts connections; on SIGTERM or SIGINT it writes
"connections logins mails" to STATS_FILE and ends.
"""

import argparse
import asyncio
import base64
import ssl

from helper_server import serve_until_stopped

HOST = "127.0.0.1"
NAME = b"tls-sink"


class Counters:
    def __init__(self):
        self.connections = 0
        self.logins = 0
        self.mails = 0


def decoded(text):
    try:
        return base64.b64decode(text, validate=True)
    except ValueError:
        return None


class SinkSession(asyncio.Protocol):
    def __init__(self, context, user, password, counters):
        self.context = context
        self.account = (user.encode(), password.encode())
        self.counters = counters
        self.pending = b""
        self.tls = False
        self.upgrading = False
        self.closed = False
        self.authenticated = False
        self.in_data = False
        self.sender = False
        self.recipients = 0
        # While a login waits for its next line: the function that takes it.
        self.expect = None
        self.login_user = None

    def connection_made(self, transport):
        self.transport = transport
        self.counters.connections += 1
        transport.write(b"220 " + NAME + b" ESMTP\r\n")

    def data_received(self, data):
        self.pending += data
        self.answer_lines()

    def answer_lines(self):
        replies = []
        start = 0
        while not (self.upgrading or self.closed):
            end = self.pending.find(b"\n", start)
            if end < 0:
                break
            line = self.pending[start:end].rstrip(b"\r")
            start = end + 1
            if self.in_data:
                self.data_line(line, replies)
            elif self.expect:
                expect, self.expect = self.expect, None
                expect(line, replies)
            else:
                self.command(line, replies)
            if self.upgrading or self.closed:
                # Whatever came in clear behind STARTTLS is not to be trusted; behind QUIT,
                # nobody reads it.
                start = len(self.pending)
        self.pending = self.pending[start:]
        if replies:
            self.transport.write(b"".join(replies))

    def data_line(self, line, replies):
        if line == b".":
            self.in_data = False
            self.counters.mails += 1
            self.reset()
            replies.append(b"250 2.0.0 Ok: queued\r\n")

    def reset(self):
        self.sender = False
        self.recipients = 0

    def capabilities(self):
        offered = [NAME, b"PIPELINING", b"8BITMIME", b"SIZE 52428800"]
        offered.append(b"AUTH LOGIN PLAIN" if self.tls else b"STARTTLS")
        lines = [b"250-" + item + b"\r\n" for item in offered[:-1]]
        return b"".join(lines) + b"250 " + offered[-1] + b"\r\n"

    def command(self, line, replies):
        verb, _, argument = line.partition(b" ")
        verb = verb.upper()
        if verb in (b"EHLO", b"HELO"):
            self.reset()
            replies.append(self.capabilities())
        elif verb == b"STARTTLS" and not self.tls:
            replies.append(b"220 2.0.0 Ready to start TLS\r\n")
            self.start_tls(replies)
        elif verb == b"AUTH" and self.tls and not self.authenticated:
            self.auth(argument, replies)
        elif verb == b"MAIL":
            self.mail(replies)
        elif verb == b"RCPT":
            if self.sender:
                self.recipients += 1
                replies.append(b"250 2.1.5 Ok\r\n")
            else:
                replies.append(b"503 5.5.1 MAIL first\r\n")
        elif verb == b"DATA":
            if self.recipients:
                self.in_data = True
                replies.append(b"354 End data with <CR><LF>.<CR><LF>\r\n")
            else:
                replies.append(b"554 5.5.1 No valid recipients\r\n")
        elif verb in (b"RSET", b"NOOP"):
            self.reset()
            replies.append(b"250 2.0.0 Ok\r\n")
        elif verb == b"QUIT":
            replies.append(b"221 2.0.0 Bye\r\n")
            self.transport.write(b"".join(replies))
            replies.clear()
            self.transport.close()
            self.closed = True
        else:
            replies.append(b"502 5.5.2 Command not recognized\r\n")

    def mail(self, replies):
        if not (self.tls and self.authenticated):
            replies.append(b"530 5.7.0 STARTTLS and login first\r\n")
        else:
            self.reset()
            self.sender = True
            replies.append(b"250 2.1.0 Ok\r\n")

    def start_tls(self, replies):
        self.transport.write(b"".join(replies))
        replies.clear()
        self.transport.pause_reading()
        self.upgrading = True
        asyncio.get_running_loop().create_task(self.upgrade())

    async def upgrade(self):
        loop = asyncio.get_running_loop()
        try:
            self.transport = await loop.start_tls(self.transport, self, self.context,
                                                  server_side=True)
        except (ssl.SSLError, ConnectionError, OSError):
            self.transport.abort()
            return
        self.tls = True
        self.upgrading = False
        self.answer_lines()

    def auth(self, argument, replies):
        mechanism, _, initial = argument.partition(b" ")
        mechanism = mechanism.upper()
        if mechanism == b"PLAIN":
            if initial:
                self.plain_response(initial, replies)
            else:
                self.expect = self.plain_response
                replies.append(b"334 \r\n")
        elif mechanism == b"LOGIN":
            if initial:
                self.login_name(initial, replies)
            else:
                self.expect = self.login_name
                replies.append(b"334 VXNlcm5hbWU6\r\n")
        else:
            replies.append(b"504 5.5.4 Unrecognized authentication type\r\n")

    def plain_response(self, line, replies):
        parts = (decoded(line) or b"").split(b"\0")
        self.logged_in(len(parts) == 3 and (parts[1], parts[2]) == self.account, replies)

    def login_name(self, line, replies):
        self.login_user = decoded(line)
        self.expect = self.login_password
        replies.append(b"334 UGFzc3dvcmQ6\r\n")

    def login_password(self, line, replies):
        self.logged_in((self.login_user, decoded(line)) == self.account, replies)

    def logged_in(self, accepted, replies):
        if accepted:
            self.authenticated = True
            self.counters.logins += 1
            replies.append(b"235 2.7.0 Authentication successful\r\n")
        else:
            replies.append(b"535 5.7.8 Authentication failed\r\n")


async def main():
    parser = argparse.ArgumentParser()
    for name in ("cert", "key", "user", "password", "port_file", "stats_file"):
        parser.add_argument(name)
    args = parser.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    counters = Counters()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SinkSession(context, args.user, args.password, counters), HOST, 0)
    await serve_until_stopped(server, args.port_file)
    with open(args.stats_file, "w") as f:
        f.write(f"{counters.connections} {counters.logins} {counters.mails}\n")


if __name__ == "__main__":
    asyncio.run(main())
