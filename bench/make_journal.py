#!/usr/bin/env python3
"""Writes a journal of N records (default 200,000) for benchmarks: 40 aircraft
flying circles near 46 N 7 E, their names, weather stations, thermals and a
few help calls, one record every 50 ms. The same N gives the same file.

usage: make_journal.py [N] > FILE
"""
import json
import math
import random
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 200_000
rng = random.Random(1)
start_ms = 1797163200000  # 2026-12-13T12:00:00Z
aircraft = [(0x11, 0x100 + i) for i in range(40)]


def s24(v):
    return (round(v) & 0xFFFFFF).to_bytes(3, "little")


def pos(lat, lon):
    return s24(lat * 93206) + s24(lon * 46603)


def frame(man, dev, typ, payload):
    return "#FNF %X,%X,1,0,%X,%X,%s" % (man, dev, typ, len(payload), payload.hex().upper())


def stamp(ms):
    s, milli = divmod(ms, 1000)
    d, s = divmod(s, 86400)
    import datetime
    t = datetime.datetime(1970, 1, 1) + datetime.timedelta(days=d, seconds=s)
    return t.strftime("%Y-%m-%dT%H:%M:%S") + ".%03dZ" % milli


out = sys.stdout
for i in range(count):
    ms = start_ms + 50 * i
    kind = rng.random()
    man, dev = aircraft[i % len(aircraft)]
    if kind < 0.85:
        a = (i / 2000.0 + dev) % (2 * math.pi)
        lat, lon = 46.0 + 0.05 * math.sin(a) + dev * 0.001, 7.0 + 0.05 * math.cos(a)
        alt = 1000 + (i // 40) % 1500
        word = 0x8000 | (1 << 12) | alt if alt < 2048 else 0x8000 | (1 << 12) | 0x800 | (alt // 4)
        line = frame(man, dev, 1, pos(lat, lon) + word.to_bytes(2, "little") + bytes([60, 12, rng.randrange(256)]))
    elif kind < 0.90:
        line = frame(man, dev, 2, ("Pilot %d" % dev).encode())
    elif kind < 0.95:
        line = frame(0x1, 0x110 + i % 5, 4, bytes.fromhex("7AD73A41D66C04F9A03EA8CDC8160F"))
    elif kind < 0.98:
        line = frame(man, dev, 9, bytes.fromhex("0F2E416975040857191440"))
    else:
        line = frame(0xFC, 0x1A2B, 7, bytes.fromhex("8B4741138D04E1"))
    out.write(json.dumps({"time": stamp(ms), "line": line}) + "\n")
