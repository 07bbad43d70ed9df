#!/usr/bin/env python3
"""Reads what Mosquitto's own clients received from tarvo-cli, strictly.

usage:
  check_mqtt.py records SUB_OUTPUT STATION TRANSCRIPT_OR_JOURNAL
      SUB_OUTPUT is `mosquitto_sub -v` output (topic, space, payload per
      line). Every payload on tarvo/STATION/records is one JSON object (no
      NaN, no duplicate keys) with "station": STATION, "seq" 1, 2, 3, ...,
      a "time", and the "line"s are the '#' lines the receiver sent
      (a simulator's transcript) or those of a journal, in order.
  check_mqtt.py status SUB_OUTPUT STATION online|offline [FIELD...]
      The last status of STATION says so and has each FIELD.
  check_mqtt.py count SUB_OUTPUT STATION N
      At least N records of STATION arrived (for waiting, quietly).
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tarvo-cli"))
from check_journal import refuse_constant, sent_lines, strict_object  # noqa: E402


def messages(path, station, kind):
    topic = "tarvo/%s/%s" % (station, kind)
    out = []
    with open(path, "rb") as f:
        for number, raw in enumerate(f.read().split(b"\n"), 1):
            text = raw.decode("utf-8")
            if not text.startswith(topic + " "):
                continue
            payload = text[len(topic) + 1:]
            try:
                out.append(json.loads(payload, object_pairs_hook=strict_object, parse_constant=refuse_constant))
            except ValueError as e:
                raise SystemExit("FAIL: %s:%d: %s: %s" % (path, number, e, payload[:80]))
    return out


def expected_lines(path):
    with open(path, "rb") as f:
        first = f.read(1)
    if first == b"{":
        with open(path, encoding="utf-8") as f:
            return [json.loads(text)["line"] for text in f if text.strip()]
    return sent_lines(path)


def records(argv):
    path, station, source = argv
    got = messages(path, station, "records")
    want = expected_lines(source)
    for i, record in enumerate(got, 1):
        if not isinstance(record, dict) or record.get("station") != station or record.get("seq") != i:
            return "FAIL: record %d of %s: %r" % (i, station, record)
        if not isinstance(record.get("time"), str) or not isinstance(record.get("run"), int):
            return "FAIL: record %d of %s has no time or run" % (i, station)
    if len({r["run"] for r in got}) > 1:
        return "FAIL: %s published in more than one run" % station
    lines = [r["line"] for r in got]
    if lines != want:
        for i, (g, w) in enumerate(zip(lines, want), 1):
            if g != w:
                return "FAIL: record %d of %s: line %r, sent %r" % (i, station, g, w)
        return "FAIL: %d records of %s, %d lines sent" % (len(lines), station, len(want))
    print("%s: %d records, valid JSON, every line in order" % (station, len(lines)))
    return 0


def status(argv):
    path, station, state = argv[:3]
    got = messages(path, station, "status")
    if not got:
        return "FAIL: no status of %s" % station
    last = got[-1]
    if last.get("online") is not (state == "online"):
        return "FAIL: the last status of %s is not %s: %r" % (station, state, last)
    missing = [field for field in argv[3:] if field not in last]
    if missing:
        return "FAIL: the last status of %s lacks %s: %r" % (station, missing, last)
    return 0


def count(argv):
    path, station, n = argv
    return 0 if len(messages(path, station, "records")) >= int(n) else 1


if __name__ == "__main__":
    commands = {"records": records, "status": status, "count": count}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(commands[sys.argv[1]](sys.argv[2:]))
