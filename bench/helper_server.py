"""What the benchmarks' helper servers (delay_proxy.py, tls_sink.py) share: they tell their port
through a file and serve until SIGTERM or SIGINT."""

import asyncio
import os
import signal


async def serve_until_stopped(server, port_file):
    """Writes the server's port to port_file, then waits for SIGTERM or SIGINT and closes it."""
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    # Written under another name first, so a reader never sees half a number.
    port = server.sockets[0].getsockname()[1]
    with open(port_file + ".new", "w") as f:
        f.write(f"{port}\n")
    os.replace(port_file + ".new", port_file)
    await stop.wait()
    server.close()
