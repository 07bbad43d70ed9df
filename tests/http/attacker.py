#!/usr/bin/env python3
"""A local attacker on the live map's server, for the attack tests only.

usage: attacker.py idle|streams PORT COUNT

  idle     keeps COUNT connections open that never send a byte
  streams  keeps COUNT connections open that ask for /api/stream and never
           read (a small receive window, so the server's writes stall)

A connection the server closes (or refuses, or drops) is opened again at
once, at most 300 a second. Connects to 127.0.0.1 only. Prints "ready" once
the first COUNT connections are made, then runs until it is ended (SIGTERM).
"""
import select
import signal
import socket
import sys
import time

mode, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
request = ("GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port).encode()
# Told when the server closes: a stream's data is never read, so readable
# alone says nothing; the peer's close (or reset) does.
CLOSED = select.POLLRDHUP | select.POLLHUP | select.POLLERR
poller = select.poll()
held = {}


def connect():
    s = socket.socket()
    if mode == "streams":
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(5)
    try:
        s.connect(("127.0.0.1", port))
        if mode == "streams":
            s.sendall(request)
    except OSError:
        s.close()
        return
    held[s.fileno()] = s
    poller.register(s, CLOSED)


for _ in range(count):
    connect()
print("ready", flush=True)

while True:
    closed = 0
    for fd, _ in poller.poll(50):
        poller.unregister(fd)
        held.pop(fd).close()
        closed += 1
    for _ in range(closed):
        connect()
        time.sleep(1 / 300)
