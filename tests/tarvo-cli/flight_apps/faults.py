"""Apps that misbehave on the NMEA feed, beside one that reads throughout.

  faults.py NMEA_PORT HTTP_PORT

1. A reader connects and checks every sentence, on a thread of its own.
2. A client with a small receive buffer connects and never reads.
3. Ten clients each read part of a sentence and go: five close, five reset.
4. 200 clients connect at once: past the bound each is closed at once.
Then /api/status must count the refused clients and the dropped one (the
client that never read, closed by the station), the reader must go on
getting a burst each second after the drop, and the station must go on
receiving lines. Exits non-zero with the reason on standard error.
"""

import json
import os
import socket
import struct
import sys
import time
import urllib.request

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clients import FeedReader, checked_sentence  # noqa: E402

LIMIT_S = 90
MAX_CLIENTS = 16  # the feed's bound


def fail(why):
    sys.exit("faults.py: " + why)


def status(http_port):
    with urllib.request.urlopen("http://127.0.0.1:%s/api/status" % http_port, timeout=10) as r:
        return json.load(r)


def await_status(http_port, what, test):
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        s = status(http_port)
        if test(s):
            return s
        time.sleep(0.1)
    fail("timed out waiting for /api/status to show %s: %r" % (what, s.get("flight_apps")))


def await_bursts(reader, count, after=0.0):
    """Until `count` bursts (each begun by its $PFLAU) came after `after`;
    every sentence checked, once."""
    deadline = time.monotonic() + LIMIT_S
    while time.monotonic() < deadline:
        if reader.error or reader.closed:
            fail("the reader's connection: %s" % (reader.error or "closed by the feed"))
        while reader.checked < len(reader.lines):
            t, raw = reader.lines[reader.checked]
            if checked_sentence(raw)[0] == "PFLAU":
                reader.bursts.append(t)
            reader.checked += 1
        if sum(1 for t in reader.bursts if t > after) >= count:
            return
        time.sleep(0.05)
    fail("the reader got no %d bursts in %d s" % (count, LIMIT_S))


def main(nmea_port, http_port):
    reader = FeedReader(nmea_port)
    reader.checked, reader.bursts = 0, []
    reader.start()
    await_bursts(reader, 2)

    stalled = socket.socket()
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.connect(("127.0.0.1", int(nmea_port)))

    # Part of a sentence, then gone: half by a close, half by a reset.
    leaving = [socket.create_connection(("127.0.0.1", int(nmea_port)), timeout=LIMIT_S) for _ in range(10)]
    for n, sock in enumerate(leaving):
        part = sock.recv(7)
        if not part or part.endswith(b"\n"):
            fail("a leaving client got %r, not part of a sentence" % part)
        if n % 2:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()

    before = status(http_port)["flight_apps"]["nmea"]
    crowd = [socket.create_connection(("127.0.0.1", int(nmea_port)), timeout=LIMIT_S) for _ in range(200)]
    # At most the bound is served, the reader and the stalled client among them.
    await_status(http_port, "the crowd past the bound refused",
                 lambda s: s["flight_apps"]["nmea"]["refused"] - before["refused"] >= 200 - MAX_CLIENTS + 2)
    for sock in crowd:
        sock.close()
    await_bursts(reader, 2, after=time.monotonic())

    # The client that never reads: dropped once its queue is full.
    dropped = await_status(http_port, "the stalled client dropped",
                           lambda s: s["flight_apps"]["nmea"]["dropped_clients"] >= 1)
    dropped_at = time.monotonic()
    stalled.settimeout(LIMIT_S)
    try:
        while stalled.recv(65536):
            pass
    except ConnectionResetError:
        pass
    except socket.timeout:
        fail("the stalled client's connection is still open after the drop was counted")
    stalled.close()

    # The others are served on, and the station receives on.
    await_bursts(reader, 2, after=dropped_at)
    later = await_status(http_port, "more lines received", lambda s: s["lines"] > dropped["lines"])
    feed = later["flight_apps"]["nmea"]
    if feed["clients"] < 1 or feed["connections"] < 212:
        fail("the feed's counts are off: %r" % feed)
    print("faults.py: %d refused, %d dropped, %d lines received; the reader got %d bursts"
          % (feed["refused"], feed["dropped_clients"], later["lines"], len(reader.bursts)))


if __name__ == "__main__":
    main(*sys.argv[1:])
