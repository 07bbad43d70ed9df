#!/usr/bin/env python3
"""Checks what the stand-in APRS-IS server recorded against the frames the
simulated receiver sent, independently of Tarvo's own decoder and formatter:
the frames are decoded here from the transcript's #FNF lines, and each packet
is read back by direwolf's decode_aprs, a real APRS parser.

usage: check_packets.py TRANSCRIPT RECORD CALLSIGN INTERVAL_S [lossy]
With an interval of 0 every carried frame has its packet; with more, some
positions may be left out, and those sent of one aircraft are at least the
interval apart. "lossy" allows any packet to be missing (a connection cut
while packets were on their way), but never one too many or out of order.
Exit 0 and a summary when everything matches; otherwise 1 and what differs.
"""
import re
import subprocess
import sys

problems = []


def problem(text):
    if len(problems) < 30:
        problems.append(text)


def passcode(call):
    call = call.upper().split("-")[0][:10]
    value = 0x73E2
    for i in range(0, len(call), 2):
        value ^= ord(call[i]) << 8
        if i + 1 < len(call):
            value ^= ord(call[i + 1])
    return value & 0x7FFF


def int24(b):
    v = b[0] | b[1] << 8 | b[2] << 16
    return v - (1 << 24) if v & 0x800000 else v


def scaled(byte, signed, scale):
    v = byte & 0x7F
    if signed and v & 0x40:
        v -= 128
    return v * scale if byte & 0x80 else v


def decode(line):
    """The frame of a well-formed #FNF line, or None."""
    m = re.fullmatch(r"#FNF ([0-9A-Fa-f]{1,2}),([0-9A-Fa-f]{1,4}),[01],[0-9A-Fa-f]{1,8},([0-9A-Fa-f]{1,2}),"
                     r"([0-9A-Fa-f]{1,2}),((?:[0-9A-Fa-f]{2})*)", line)
    if not m:
        return None
    payload = bytes.fromhex(m.group(5))
    if len(payload) != int(m.group(4), 16):
        return None
    f = {"src": f"FNT{int(m.group(1), 16):02X}{int(m.group(2), 16):04X}", "type": int(m.group(3), 16)}
    p = payload
    if f["type"] in (1, 7) and len(p) >= (11 if f["type"] == 1 else 7):
        f["lat"] = int24(p[0:3]) / 93206
        f["lon"] = int24(p[3:6]) / 46603
        if f["type"] == 1:
            word = p[6] | p[7] << 8
            f["online"] = bool(word & 0x8000)
            f["alt_m"] = (word & 0x7FF) * (4 if word & 0x800 else 1)
            f["kmh"] = scaled(p[8], False, 5) * 0.5
            f["climb"] = scaled(p[9], True, 5) * 0.1
            f["heading"] = p[10] * 360 / 256
        else:
            f["online"] = bool(p[6] & 1)
            f["state"] = p[6] >> 4
        return f
    if f["type"] == 2:
        f["name"] = p.split(b"\0")[0]
        return f
    if f["type"] == 4 and len(p) >= 1:
        header = p[0]
        i = 2 if header & 1 else 1
        if len(p) < i + 6:
            return f
        f["lat"] = int24(p[i:i + 3]) / 93206
        f["lon"] = int24(p[i + 3:i + 6]) / 46603
        i += 6
        if header & 0x40:
            t = p[i] - 256 if p[i] & 0x80 else p[i]
            f["temp_c"] = t * 0.5
            i += 1
        if header & 0x20:
            f["wind_dir"] = p[i] * 360 / 256
            f["wind_kmh"] = scaled(p[i + 1], False, 5) * 0.2
            f["gust_kmh"] = scaled(p[i + 2], False, 5) * 0.2
            i += 3
        if header & 0x10:
            f["humidity"] = p[i] * 0.4
            i += 1
        if header & 0x08:
            f["hpa"] = (p[i] | p[i + 1] << 8) / 10 + 430
        return f
    return f


def expected_packets(transcript):
    """What OGN carries, in order: (kind, frame)."""
    out = []
    offline = 0
    with open(transcript, "rb") as t:
        for raw in t:
            f = decode(raw.rstrip(b"\r\n").decode("latin-1"))
            if not f:
                continue
            if f["type"] in (1, 7) and "online" in f:
                if f["online"]:
                    out.append(("position", f))
                else:
                    offline += 1
            elif f["type"] == 2:
                if any(0x20 <= b < 0x7F or b >= 0xC0 for b in f["name"]):
                    out.append(("name", f))
            elif f["type"] == 4 and "lat" in f and "wind_dir" in f and ("temp_c" in f or "hpa" in f) and \
                    not f["src"].startswith("FNT06"):
                # OGN reads weather only with wind and 15 characters or more
                # (wind, gust and temperature or pressure); manufacturer 06's
                # stations reach OGN by other means.
                out.append(("weather", f))
    return out, offline


ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def direwolf(infos):
    """decode_aprs's reading of each information part: a list of texts."""
    lines = "".join(f"FNT110>OGNFNT:{i}\n" for i in infos)
    out = subprocess.run(["decode_aprs"], input=lines.encode("latin-1"), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, check=False).stdout.decode("latin-1")
    out = ANSI.sub("", out)
    blocks = re.split(r"^FNT110>OGNFNT:.*$", out, flags=re.M)[1:]
    if len(blocks) != len(infos):
        problem(f"decode_aprs gave {len(blocks)} readings for {len(infos)} packets")
    return blocks


def dw_position(block):
    m = re.search(r"([NS]) (\d+) ([\d.]+), ([EW]) (\d+) ([\d.]+)", block)
    if not m:
        return None
    lat = int(m.group(2)) + float(m.group(3)) / 60
    lon = int(m.group(5)) + float(m.group(6)) / 60
    return (-lat if m.group(1) == "S" else lat, -lon if m.group(4) == "W" else lon)


def near(a, b, tolerance):
    return abs(a - b) <= tolerance


def check_position(packet, block, f):
    where = dw_position(block)
    # Three decimals of a minute: within 0.0005' plus the radio's own resolution.
    if not where or not near(where[0], f["lat"], 0.00002) or not near(where[1], f["lon"], 0.00002):
        problem(f"position {where} for {f['lat']:.6f},{f['lon']:.6f}: {packet}")
    if f["type"] == 7:
        if not packet.endswith(f" FNT7{f['state']:X}"):
            problem(f"ground state {f['state']} not shown: {packet}")
        return
    m = re.search(r"(\d+) MPH, course (\d+), alt (-?\d+) ft", block)
    if not m:
        problem(f"decode_aprs found no speed, course, altitude: {packet}\n{block}")
        return
    mph, course, feet = int(m.group(1)), int(m.group(2)), int(m.group(3))
    if not near((course - f["heading"] + 180) % 360 - 180, 0, 0.51):
        problem(f"course {course} for heading {f['heading']}: {packet}")
    # Knots rounded, then read back as mph.
    if not near(mph, f["kmh"] * 0.621371, 1.2):
        problem(f"{mph} mph for {f['kmh']} km/h: {packet}")
    if not near(feet, f["alt_m"] * 3.28084, 1):
        problem(f"{feet} ft for {f['alt_m']} m: {packet}")
    climb = re.search(r" ([+-]\d+)fpm$", packet)
    if not climb or not near(int(climb.group(1)), f["climb"] * 196.85, 1):
        problem(f"climb for {f['climb']} m/s: {packet}")


def ogn_weather_letters(info):
    """How OGN's own parser reads the part after '_': weather only when it
    opens with a numeric ddd/sss, is at least 15 characters long and goes on
    in letter-number pairs from g t r p P h b, none twice. The letters read,
    or None when OGN would not take it as weather."""
    weather = info[27:]
    m = re.fullmatch(r"\d{3}/\d{3}((?:g\d{3}|t(?:\d{3}|-\d{2})|r\d{3}|p\d{3}|P\d{3}|h\d{2}|b\d{5})*)", weather)
    if len(weather) < 15 or not m:
        return None
    letters = re.findall(r"[a-zA-Z]", m.group(1))
    return None if len(set(letters)) != len(letters) else "".join(letters)


def check_weather(packet, block, f):
    info = packet.split(":", 1)[1]
    carried = "g" + ("t" if "temp_c" in f else "") + ("h" if "humidity" in f else "") + ("b" if "hpa" in f else "")
    if ogn_weather_letters(info) != carried:
        problem(f"weather OGN would not read as the frame's {carried}: {packet}")
    where = dw_position(block)
    if not where or not near(where[0], f["lat"], 0.0002) or not near(where[1], f["lon"], 0.0002):
        problem(f"weather position {where}: {packet}")
    if "wind_dir" in f:
        m = re.search(r"wind ([\d.]+) mph, direction (\d+)", block)
        # decode_aprs reads the wind speed field in knots: back to mph.
        if not m or not near((int(m.group(2)) - f["wind_dir"] + 180) % 360 - 180, 0, 0.51) or \
                not near(float(m.group(1)) / 1.15078, f["wind_kmh"] * 0.621371, 0.6):
            problem(f"wind {m.group(0) if m else None} for {f['wind_dir']}/{f['wind_kmh']}: {packet}")
    if "temp_c" in f:
        m = re.search(r"temperature (-?\d+)", block)
        if not m or not near(int(m.group(1)), f["temp_c"] * 1.8 + 32, 0.51):
            problem(f"temperature for {f['temp_c']} C: {packet}")
    if "humidity" in f:
        m = re.search(r"humidity (\d+)", block)
        if not m or not near(int(m.group(1)), max(1, f["humidity"]), 0.51):
            problem(f"humidity for {f['humidity']}: {packet}")
    if "hpa" in f:
        m = re.search(r"barometer ([\d.]+)", block)
        if not m or not near(float(m.group(1)), f["hpa"] * 0.0295334, 0.011):
            problem(f"pressure for {f['hpa']}: {packet}")


def packet_place(info):
    """Latitude and longitude written in a position packet, with its !Wab!."""
    m = re.match(r"/\d{6}h(\d\d)(\d\d\.\d\d)([NS]).(\d{3})(\d\d\.\d\d)([EW])", info)
    if not m:
        return None
    dao = re.search(r" !W(\d)(\d)! ", info)
    extra = (int(dao.group(1)), int(dao.group(2))) if dao else (0, 0)
    lat = int(m.group(1)) + (float(m.group(2)) + extra[0] / 1000) / 60
    lon = int(m.group(4)) + (float(m.group(5)) + extra[1] / 1000) / 60
    return (-lat if m.group(3) == "S" else lat, -lon if m.group(6) == "W" else lon)


def same_frame(kind, source, info, expected):
    """Whether a packet can stand for this expected frame."""
    if expected[0] != kind or expected[1]["src"] != source:
        return False
    if kind != "position":
        return True
    place = packet_place(info)
    f = expected[1]
    return place is not None and near(place[0], f["lat"], 0.00002) and near(place[1], f["lon"], 0.00002)


def seconds_of(packet):
    m = re.search(r"[:/>](\d\d)(\d\d)(\d\d)h", packet)
    return int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3))


def main():
    transcript, record, call, interval = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    lossy = sys.argv[5:] == ["lossy"]
    expected, offline = expected_packets(transcript)
    relayed, logins, beacons = [], 0, 0
    with open(record, encoding="latin-1") as r:
        for entry in r:
            _, line = entry.rstrip("\n").split("\t", 1)
            if line.startswith("user "):
                logins += 1
                if line != f"user {call} pass {passcode(call)} vers tarvo " + line.split()[-1]:
                    problem(f"login line: {line}")
            elif line.startswith(f"{call}>OGNFNT,TCPIP*:"):
                beacons += 1
            elif re.match(rf"FNT[0-9A-F]{{6}}>OGNFNT,qAS,{call}:[/>]\d{{6}}h", line):
                relayed.append(line)
            else:
                problem(f"unexpected line: {line}")
            if len(line) > 510 or any(not (0x20 <= ord(c) < 0x7F) for c in line):
                problem(f"not printable ASCII within 510 bytes: {line!r}")
    infos = [p.split(":", 1)[1] for p in relayed]
    blocks = direwolf(infos)
    for packet, block in zip(relayed, blocks):
        if "Didn't find wind gust" not in block and re.search(r"^(Invalid|Didn't|Error|Unexpected)", block, re.M):
            problem(f"decode_aprs complains: {packet}\n{block}")

    # Walk the expected frames in order; each packet must be the next one it
    # can be. With no interval every expected packet is there.
    last_sent = {}
    i = 0
    matched = 0
    for packet, block in zip(relayed, blocks):
        source = packet.split(">", 1)[0]
        info = packet.split(":", 1)[1]
        kind = "name" if info.startswith(">") else "weather" if info[26:27] == "_" else "position"
        while i < len(expected) and not same_frame(kind, source, info, expected[i]):
            if not lossy and (interval == 0 or expected[i][0] != "position"):
                problem(f"no packet for {expected[i][0]} of {expected[i][1]['src']} before {packet}")
            i += 1
        if i == len(expected):
            problem(f"a packet for no frame sent: {packet}")
            break
        f = expected[i][1]
        i += 1
        matched += 1
        if kind == "position":
            check_position(packet, block, f)
            now = seconds_of(packet)
            if interval > 0 and source in last_sent and (now - last_sent[source]) % 86400 < interval:
                problem(f"{source} again after {(now - last_sent[source]) % 86400} s: {packet}")
            last_sent[source] = now
        elif kind == "weather":
            check_weather(packet, block, f)
        elif "Status Report" not in block or 'Name="' not in info:
            problem(f"name not read as a status: {packet}")
    for kind, f in expected[i:]:
        if not lossy and (interval == 0 or kind != "position"):
            problem(f"no packet for {kind} of {f['src']} (and all later ones)")
            break

    print(f"frames carried {len(expected)}, offline {offline}, packets {len(relayed)}, matched {matched}, "
          f"logins {logins}, station packets {beacons}")
    if logins == 0 or beacons < 2:
        problem("no login or no station position and status")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
