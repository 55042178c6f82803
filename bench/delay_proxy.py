"""A TCP proxy on 127.0.0.1 that makes loopback look like a network path with latency.

Usage: delay_proxy.py UPSTREAM_PORT PORT_FILE STATS_FILE [--delay-ms MS] [--connect-delay-ms MS]
                      [--trace FILE]

Listens on a free loopback port (written to PORT_FILE once it accepts connections) and
forwards every connection to 127.0.0.1:UPSTREAM_PORT. Every chunk read from either side is
written to the other side MS milliseconds (default 10) after it arrived, in order, so a
request and its reply cost 2 x MS. The end of a stream is passed on the same way.
--connect-delay-ms holds the connection to the server back that long after a client came in,
as the TCP handshake of a real path would (2 x MS makes the greeting arrive 3 x MS after
connecting, as there).

It counts round trips: a turn is the client sending after the server has sent, which is the
moment a client that waits for a reply pays for it. On SIGTERM or SIGINT it writes
"turns connections" to STATS_FILE and ends. --trace writes a line per chunk: connection,
milliseconds since it opened, direction (C: client to server, S: back), size, first line.
"""

import argparse
import asyncio
import time

from helper_server import serve_until_stopped

CHUNK = 65536
HOST = "127.0.0.1"


class Counters:
    def __init__(self):
        self.turns = 0
        self.connections = 0


class Connection:
    """Direction of the last chunk on one proxied connection, for counting turns."""

    def __init__(self, counters, trace):
        self.counters = counters
        self.number = counters.connections
        self.trace = trace
        self.opened = time.monotonic()
        self.server_spoke_last = False

    def arrived(self, from_client, data):
        if from_client and self.server_spoke_last:
            self.counters.turns += 1
        self.server_spoke_last = not from_client
        if self.trace:
            first = data.split(b"\n", 1)[0][:60]
            self.trace.write(f"{self.number} {(time.monotonic() - self.opened) * 1000:8.1f} "
                             f"{'C' if from_client else 'S'} {len(data):6d} {first!r}\n")


async def read_side(reader, queue, connection, from_client):
    loop = asyncio.get_running_loop()
    try:
        while True:
            data = await reader.read(CHUNK)
            if not data:
                break
            connection.arrived(from_client, data)
            await queue.put((loop.time(), data))
    except (ConnectionError, OSError):
        pass
    await queue.put((loop.time(), None))


async def write_side(writer, queue, delay):
    loop = asyncio.get_running_loop()
    try:
        while True:
            arrived, data = await queue.get()
            wait = arrived + delay - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass


async def pump(reader, writer, connection, from_client, delay):
    queue = asyncio.Queue()
    await asyncio.gather(read_side(reader, queue, connection, from_client),
                         write_side(writer, queue, delay))


def handler(upstream_port, delay, connect_delay, counters, trace):
    async def handle(client_reader, client_writer):
        counters.connections += 1
        if connect_delay > 0:
            await asyncio.sleep(connect_delay)
        try:
            server_reader, server_writer = await asyncio.open_connection(HOST, upstream_port)
        except OSError:
            client_writer.close()
            return
        connection = Connection(counters, trace)
        await asyncio.gather(
            pump(client_reader, server_writer, connection, True, delay),
            pump(server_reader, client_writer, connection, False, delay))
        for writer in (client_writer, server_writer):
            writer.close()

    return handle


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("upstream_port", type=int)
    parser.add_argument("port_file")
    parser.add_argument("stats_file")
    parser.add_argument("--delay-ms", type=float, default=10.0)
    parser.add_argument("--connect-delay-ms", type=float, default=0.0)
    parser.add_argument("--trace")
    args = parser.parse_args()

    counters = Counters()
    trace = open(args.trace, "w") if args.trace else None
    server = await asyncio.start_server(
        handler(args.upstream_port, args.delay_ms / 1000.0, args.connect_delay_ms / 1000.0,
                counters, trace), HOST, 0)
    await serve_until_stopped(server, args.port_file)
    with open(args.stats_file, "w") as f:
        f.write(f"{counters.turns} {counters.connections}\n")
    if trace:
        trace.close()


if __name__ == "__main__":
    asyncio.run(main())
