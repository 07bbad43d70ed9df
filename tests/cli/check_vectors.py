#!/usr/bin/env python3
"""Checks `tarvo-cli decode --raw --format json fixtures/vectors.capture`
against what the FANET test vectors say (docs/json.md names the fields).

usage: check_vectors.py JSONL

Frames and replies must match field for field, nothing missing, nothing
extra; error records must name the kind, say why in `detail`, and keep what
could be read.
"""
import json
import sys

ANY_TEXT = object()  # a non-empty string


def frame(line, src, type_, kind, broadcast=True, **fields):
    record = {"line": line, "src": src, "broadcast": broadcast, "signature": 0, "type": type_, "frame": kind}
    record.update(fields)
    return record


EXPECTED = [
    frame("#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C", "20:0C9E", 1, "tracking",
          lat=47.182199, lon=8.521061, online=False, aircraft="paraglider", alt_m=441,
          speed_kmh=0, climb_ms=0, heading_deg=196.875),
    frame("#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099", "11:02B5", 1, "tracking",
          lat=45.81234, lon=6.256786, online=True, aircraft="hangglider", alt_m=5000,
          speed_kmh=120, climb_ms=-2.3, heading_deg=270, turn_rate_dps=-12, qne_offset_m=100),
    frame("#FNF 11,1FE3,1,0,7,7,8B1A432B0F0611", "11:1FE3", 7, "ground_tracking",
          lat=47.18266, lon=8.520889, ground="walking", ground_type=1, online=True),
    frame("#FNF FC,1A2B,1,0,7,7,8B4741138D04E1", "FC:1A2B", 7, "ground_tracking",
          lat=45.899996, lon=6.399996, ground="distress", ground_type=14, online=True),
    frame("#FNF 8,4C,1,0,2,A,5AFC726963682053FC64", "08:004C", 2, "name", name="Z\u00fcrich S\u00fcd"),
    frame("#FNF 11,1FE3,0,0,3,4,00596573", "11:1FE3", 3, "message", broadcast=False, subtype=0, text="Yes"),
    frame("#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F", "01:0110", 4, "service",
          gateway=False, remote_config=False, lat=45.865105, lon=6.222904, temp_c=-3.5,
          wind_heading_deg=225, wind_speed_kmh=12.4, wind_gust_kmh=40, humidity_pct=82,
          pressure_hpa=1013.2, battery_pct=100),
    frame("#FNF FB,100,1,0,4,1,84", "FB:0100", 4, "service", gateway=True, remote_config=True),
    frame("#FNF 11,2B5,1,0,9,B,0F2E416975040857191440", "11:02B5", 9, "thermal",
          lat=45.83, lon=6.270004, confidence_pct=71, alt_m=1800, climb_ms=2.5,
          wind_speed_kmh=10, wind_heading_deg=90),
    frame("#FNF A,493,1,0,A,6,5012670A0A00", "0A:0493", 10, "hw_info",
          ping_pong=False, device=0x12, build="2024-03-07", experimental=False, uptime_min=10),
    frame("#FNF 8,1234,1,0,A,5,08E211E31F", "08:1234", 10, "hw_info",
          ping_pong=False, rssi_dbm=-80, rssi_of="11:1FE3"),
    frame("#FNF 11,2B5,0,0,0,0,", "11:02B5", 0, "ack", broadcast=False, payload=""),
    {"line": "#FNF 1,1,1,0,1,3,010203", "error": "short", "detail": ANY_TEXT, "src": "01:0001", "type": 1,
     "payload": "010203"},
    {"line": "#FNF 1,1,1,0,2,5,41424344", "error": "length", "detail": ANY_TEXT, "src": "01:0001", "type": 2,
     "payload": "41424344"},
    {"line": "#FNF 1,1,1,0,2,2,4G42", "error": "malformed", "detail": ANY_TEXT, "src": "01:0001", "type": 2},
    frame("#FNF 1,1,1,0,C,2,ABCD", "01:0001", 12, "unknown", payload="ABCD"),
    {"line": "#FNR OK", "receiver": "FNR", "fields": ["OK"]},
    {"line": "#DGV build-201709261354", "receiver": "DGV", "fields": ["build-201709261354"]},
    {"line": "#FNA 11,1FE3", "receiver": "FNA", "fields": ["11", "1FE3"]},
    {"line": "#FNR OK", "receiver": "FNR", "fields": ["OK"]},  # sent with CR LF
]


def same(got, want):
    if want is ANY_TEXT:
        return isinstance(got, str) and got != ""
    if isinstance(want, bool) or isinstance(got, bool):
        return type(got) is type(want) and got == want
    return got == want


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[0], "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    if lines[-1] != "":
        print("FAIL: output does not end with LF")
        return 1
    records = [json.loads(line) for line in lines[:-1]]
    if len(records) != len(EXPECTED):
        print("FAIL: %d records, expected %d" % (len(records), len(EXPECTED)))
        return 1
    failed = 0
    for got, want in zip(records, EXPECTED):
        if set(got) != set(want):
            print("FAIL: %s: fields %s, expected %s" % (want["line"], sorted(got), sorted(want)))
            failed = 1
            continue
        for key, value in want.items():
            if not same(got[key], value):
                print("FAIL: %s: %s is %r, expected %r" % (want["line"], key, got[key], value))
                failed = 1
    if not failed:
        print("all %d test vectors as expected" % len(EXPECTED))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
