"""What tarvo-cli follow serves the flight apps for one fixed run, written
so that runs compare byte for byte: the native build's and tarvo-cli.exe's
under Wine against the same expected file.

  served.py NMEA_PORT LINES_PORT LOG OUT

Connects to both feeds, waits for the first NMEA burst, appends a standing
balloon's lines to LOG (which the follow reads) until the NMEA feed places
it, then a standing helicopter's until both are placed. OUT gets every
#FNF line served, in order, then each distinct NMEA sentence served, sorted.
The own position's time and date (the clock's, not the run's) are written
as hhmmss.ss and ddmmyy with the checksum then left off; every checksum is
checked first. Stops on its own after 60 s.
"""

import os
import socket
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clients import FeedReader, checked_sentence  # noqa: E402

LIMIT_S = 60
# Speed 0 and climb 0: where they are does not depend on when a burst is.
BALLOON = b"#FNF E0,A84B,1,0,1,B,942541506A04DEB6000032"
HELICOPTER = b"#FNF E0,A96C,1,0,1,B,C21E412C6D04D5EA0000DF"


def fail(why):
    sys.exit("served.py: " + why)


def normal(raw):
    fields = checked_sentence(raw)
    if fields[0] == "GPRMC":
        fields[1], fields[9] = "hhmmss.ss", "ddmmyy"
    elif fields[0] == "GPGGA":
        fields[1] = "hhmmss.ss"
    else:
        return raw
    return ("$" + ",".join(fields) + "\r\n").encode("ascii")


def main(nmea_port, lines_port, log, out):
    nmea, fnf = FeedReader(nmea_port), FeedReader(lines_port)
    nmea.start()
    fnf.start()
    deadline = time.monotonic() + LIMIT_S

    def await_nmea(what, test):
        while time.monotonic() < deadline:
            for feed in (nmea, fnf):
                if feed.error or feed.closed:
                    fail("a feed's connection: %s" % (feed.error or "closed by the feed"))
            if test(b"".join(raw for _, raw in nmea.lines)):
                return
            time.sleep(0.05)
        fail("timed out waiting for %s" % what)

    await_nmea("the first burst", lambda text: b"$PFLAU," in text)
    for line, ident in ((BALLOON, b",E0A84B,"), (HELICOPTER, b",E0A96C,")):
        appended = 0
        while ident not in b"".join(raw for _, raw in nmea.lines):
            if appended < 5:
                with open(log, "ab") as f:
                    f.write(line + b"\r\n")
                appended += 1
            await_nmea("a burst after the line", lambda text, n=len(nmea.lines): len(nmea.lines) > n)
        # Its lines go on as senders do, for the lines feed to show every one.
        while appended < 5:
            with open(log, "ab") as f:
                f.write(line + b"\r\n")
            appended += 1
    while len(fnf.lines) < 10 and time.monotonic() < deadline:
        time.sleep(0.05)
    if len(fnf.lines) != 10:
        fail("%d #FNF lines served, not 10" % len(fnf.lines))
    sentences = sorted({normal(raw) for _, raw in nmea.lines})
    with open(out, "wb") as f:
        f.writelines(raw for _, raw in fnf.lines)
        f.writelines(sentences)


if __name__ == "__main__":
    main(*sys.argv[1:])
