"""The flight apps' side of tarvo-cli's feeds, written from the published
descriptions (FLARM's data port document, NMEA 0183's framing, GDL90's
interface document), not from the encoders.

  clients.py nmea PORT OUT LOG     read the NMEA feed until it has placed
                                   aircraft heard in LOG; sentences to OUT
  clients.py lines PORT OUT LOG    read the FANET lines; each must be a line of LOG
  clients.py udp PORTFILE OUT      receive GDL90 datagrams until traffic came
  clients.py gdl90 OUT LOG         check the datagrams received
  clients.py track OUT LAT LON FIXES
                                   write an NMEA log for gpsfake: a receiver
                                   moving north from LAT,LON, 0.001 degrees a fix
  clients.py follows PORT OUT LAT LON ID
                                   read the NMEA feed until the aircraft ID,
                                   standing at LAT,LON, has been placed from
                                   four own positions 200 m or more apart, each
                                   time where it stands from that own position
Each exits non-zero with the reason on standard error; each stops on its own
after 60 s.
"""

import math
import os
import re
import socket
import struct
import sys
import threading
import time

LIMIT_S = 60


def fail(why):
    sys.exit("clients.py: " + why)


def addresses(log):
    """Senders of tracking frames in a log, as FLARM IDs (six hex digits)."""
    out = set()
    with open(log, "rb") as f:
        for line in f:
            m = re.search(rb"#FNF ([0-9A-Fa-f]+),([0-9A-Fa-f]+),[01],[01],1,", line)
            if m:
                out.add("%02X%04X" % (int(m.group(1), 16), int(m.group(2), 16)))
    return out


def checked_sentence(raw):
    if not raw.endswith(b"\r\n"):
        fail("a sentence without CR LF: %r" % raw)
    m = re.fullmatch(rb"\$([\x20-\x7e]+)\*([0-9A-F]{2})\r\n", raw)
    if not m:
        fail("not a sentence: %r" % raw)
    body = m.group(1)
    if b"$" in body or b"*" in body:
        fail("a reserved character inside %r" % raw)
    total = 0
    for b in body:
        total ^= b
    if total != int(m.group(2), 16):
        fail("wrong checksum in %r" % raw)
    return body.decode("ascii").split(",")


def check_pflaa(fields, known):
    if len(fields) != 12:
        fail("$PFLAA with %d fields: %r" % (len(fields), fields))
    _, alarm, north, east, vertical, id_type, ident, track, turn, speed, climb, kind = fields
    if alarm != "0":
        fail("an alarm level other than 0: %r" % fields)
    for value in (north, east):
        if not re.fullmatch(r"-?\d+", value) or not -32768 <= int(value) <= 32767:
            fail("relative position out of range: %r" % fields)
    if vertical and (not re.fullmatch(r"-?\d+", vertical) or not -32768 <= int(vertical) <= 32767):
        fail("relative vertical out of range: %r" % fields)
    if id_type != "2" or not re.fullmatch(r"[0-9A-F]{6}", ident):
        fail("ID type or ID wrong: %r" % fields)
    if ident not in known:
        fail("an ID no tracking frame of the log has: %r" % fields)
    if not re.fullmatch(r"\d+", track) or not 0 <= int(track) <= 359:
        fail("track out of range: %r" % fields)
    if not re.fullmatch(r"\d+", speed) or int(speed) > 32767:
        fail("ground speed out of range: %r" % fields)
    if not re.fullmatch(r"-?\d+\.\d", climb) or abs(float(climb)) > 32.7:
        fail("climb out of range: %r" % fields)
    if not re.fullmatch(r"[0-9A-F]", kind):
        fail("aircraft type is not one hex digit: %r" % fields)
    return ident


def received_lines(port, out):
    """Each line the feed sends, with its LF, also written to OUT; fails
    when the feed closes or the time is up."""
    s = socket.create_connection(("127.0.0.1", int(port)), timeout=LIMIT_S)
    deadline = time.monotonic() + LIMIT_S
    data = b""
    with open(out, "wb") as f:
        while time.monotonic() < deadline:
            chunk = s.recv(65536)
            if not chunk:
                fail("the feed closed the connection")
            data += chunk
            while b"\n" in data:
                raw, data = data.split(b"\n", 1)
                f.write(raw + b"\n")
                f.flush()
                yield raw + b"\n"
    fail("what was wanted did not come in %d s" % LIMIT_S)


class FeedReader(threading.Thread):
    """Reads a feed as an app does, on a thread of its own: `lines` holds
    (arrival time, line with its LF); `closed` or `error` says why it
    stopped."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=LIMIT_S)
        self.lines = []
        self.closed = False
        self.error = None

    def run(self):
        data = b""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    self.closed = True
                    return
                data += chunk
                while b"\n" in data:
                    raw, data = data.split(b"\n", 1)
                    self.lines.append((time.monotonic(), raw + b"\n"))
        except OSError as e:
            self.error = str(e)


def nmea(port, out, log):
    seen = {"GPRMC": 0, "GPGGA": 0, "PFLAU": 0}
    placed = set()
    for raw in received_lines(port, out):
        fields = checked_sentence(raw)
        name = fields[0]
        if name == "PFLAA":
            placed.add(check_pflaa(fields, addresses(log)))
        elif name in seen:
            seen[name] += 1
        else:
            fail("an unexpected sentence: %r" % raw)
        if len(placed) >= 2 and min(seen.values()) >= 2:
            return


def nmea_sentence(body):
    total = 0
    for b in body.encode("ascii"):
        total ^= b
    return "$%s*%02X\r\n" % (body, total)


def track(out, lat, lon, fixes):
    # The first fix four times over: gpsd takes the first sentences to find
    # out what speaks to it.
    lat, lon = float(lat), float(lon)
    with open(out, "w", newline="") as f:
        f.write("# clients.py: a receiver moving north\r\n")
        for n in range(int(fixes) + 3):
            here = lat + 0.001 * max(n - 3, 0)
            t = "08%02d%02d.00" % (n // 60 % 60, n % 60)
            la = "%02d%07.4f,N" % (int(here), (here - int(here)) * 60)
            lo = "%03d%07.4f,E" % (int(lon), (lon - int(lon)) * 60)
            f.write(nmea_sentence("GPRMC,%s,A,%s,%s,216.0,0.0,150127,,,A" % (t, la, lo)))
            f.write(nmea_sentence("GPGGA,%s,%s,%s,1,08,0.9,500.0,M,48.0,M,," % (t, la, lo)))


def degrees(value, hemisphere):
    # ddmm.mmmm or dddmm.mmmm
    point = value.index(".")
    out = int(value[: point - 2]) + float(value[point - 2 :]) / 60
    return -out if hemisphere in ("S", "W") else out


def follows(port, out, lat, lon, ident):
    lat, lon = float(lat), float(lon)
    metres_per_degree = 6371000 * 3.141592653589793 / 180
    own = None
    placed = {}  # own latitude -> north of the aircraft
    for raw in received_lines(port, out):
        fields = checked_sentence(raw)
        if fields[0] == "GPRMC":
            own = (degrees(fields[3], fields[4]), degrees(fields[5], fields[6]))
        elif fields[0] == "PFLAA" and fields[6] == ident:
            if own is None:
                fail("a $PFLAA before any own position: %r" % raw)
            north, east = int(fields[2]), int(fields[3])
            want_north = (lat - own[0]) * metres_per_degree
            want_east = (lon - own[1]) * metres_per_degree * math.cos(math.radians(own[0]))
            # The aircraft drifts 3.3 m/s between its frames, a second apart.
            if abs(north - want_north) > 15 or abs(east - want_east) > 15:
                fail("from %r the aircraft is %d m north, %d m east, not %.0f, %.0f"
                     % (own, north, east, want_north, want_east))
            placed[round(own[0], 5)] = north
            if len(placed) >= 4 and max(placed) - min(placed) >= 0.0018:
                return


def lines(port, out, log):
    with open(log, "rb") as f:
        logged = {line.rstrip(b"\r\n") for line in f}
    count = 0
    for raw in received_lines(port, out):
        line = raw.rstrip(b"\n")
        if not line.startswith(b"#FNF "):
            fail("a line that is no #FNF line: %r" % line)
        if line not in logged:
            # The log is written before the line is passed on: read it again once.
            with open(log, "rb") as f:
                logged = {logged_line.rstrip(b"\r\n") for logged_line in f}
            if line not in logged:
                fail("a line that is not in the log: %r" % line)
        count += 1
        if count == 5:
            return


def udp(portfile, out):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(LIMIT_S)
    with open(portfile + ".tmp", "w") as f:
        f.write("%d\n" % s.getsockname()[1])
    os.rename(portfile + ".tmp", portfile)
    deadline = time.monotonic() + LIMIT_S
    traffic = 0
    with open(out, "wb") as f:
        while time.monotonic() < deadline and traffic < 3:
            datagram = s.recv(65536)
            f.write(struct.pack(">I", len(datagram)) + datagram)
            f.flush()
            traffic += sum(1 for m in messages(datagram) if m[0] == 20)
    if traffic < 3:
        fail("no traffic reports in %d s" % LIMIT_S)


def crc16_table():
    # The interface document's table: each entry the CRC-CCITT (0x1021) of i << 8.
    table = []
    for i in range(256):
        crc = i << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
        table.append(crc & 0xFFFF)
    return table


CRC_TABLE = crc16_table()


def crc16(data):
    # The interface document's procedure, byte by byte as it gives it.
    crc = 0
    for byte in data:
        crc = (CRC_TABLE[crc >> 8] ^ (crc << 8) ^ byte) & 0xFFFF
    return crc


def messages(datagram):
    out = []
    for frame in datagram.split(b"\x7e"):
        if not frame:
            continue
        body = bytearray()
        escaped = False
        for b in frame:
            if escaped:
                body.append(b ^ 0x20)
                escaped = False
            elif b == 0x7D:
                escaped = True
            else:
                body.append(b)
        if escaped or len(body) < 3:
            fail("a broken frame: %r" % frame)
        message, crc = bytes(body[:-2]), body[-2] | (body[-1] << 8)
        if crc16(message) != crc:
            fail("wrong CRC in %r" % frame)
        out.append(message)
    if not datagram.startswith(b"\x7e") or not datagram.endswith(b"\x7e"):
        fail("a datagram not framed by 0x7E")
    return out


def gdl90(out, log):
    known = addresses(log)
    kinds = set()
    with open(out, "rb") as f:
        data = f.read()
    while data:
        (size,) = struct.unpack(">I", data[:4])
        datagram, data = data[4 : 4 + size], data[4 + size :]
        if size >= 1500:
            fail("a datagram over the MTU: %d bytes" % size)
        for m in messages(datagram):
            kinds.add(m[0])
            if m[0] == 20:
                if len(m) != 28:
                    fail("a traffic report of %d bytes" % len(m))
                address = "%06X" % int.from_bytes(m[2:5], "big")
                if address not in known:
                    fail("a traffic report of %s, no sender in the log" % address)
                lat = int.from_bytes(m[5:8], "big", signed=True) * 180.0 / (1 << 23)
                lon = int.from_bytes(m[8:11], "big", signed=True) * 180.0 / (1 << 23)
                if abs(lat - 45.81) > 0.5 or abs(lon - 6.25) > 0.5:
                    fail("a target far from the simulated site: %f,%f" % (lat, lon))
                sign = m[19:27]
                if not re.fullmatch(rb"[A-Z0-9 ]{8}", sign):
                    fail("a call sign out of the allowed characters: %r" % sign)
    for wanted in (0, 10, 20, 0x65):
        if wanted not in kinds:
            fail("no message of ID %d among %s" % (wanted, sorted(kinds)))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    commands = {"nmea": nmea, "lines": lines, "udp": udp, "gdl90": gdl90, "track": track, "follows": follows}
    commands[command](*args)
