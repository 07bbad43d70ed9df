#!/usr/bin/env python3
"""Checks JSON Lines that tarvo-cli wrote against the bytes that were sent.

usage: check_journal.py [--times] JSONL TRANSCRIPT...

Every line of JSONL must be one JSON object (strict: no NaN, no duplicate
keys) with a string `line`, and exactly one of `frame`, `receiver` and
`error`; the `line`s, read back to bytes, must be the lines the receiver's
line rules complete from the TRANSCRIPTs' bytes, in order, each without its
LF and one CR before it. With --times every record
has an ISO 8601 UTC `time` with milliseconds, never earlier than the one
before.
"""
import datetime
import json
import re
import sys


def windows1252(data):
    """Bytes to text as tarvo does it: the five undefined codes map to U+0081..."""
    out = []
    for b in data:
        try:
            out.append(bytes([b]).decode("cp1252"))
        except UnicodeDecodeError:
            out.append(chr(b))
    return "".join(out)


def sent_lines(path):
    """The receiver's line rules, written plainly: between lines only a '#'
    opens one, an LF completes it, 256 bytes without an LF abandon it."""
    with open(path, "rb") as f:
        data = f.read()
    result = []
    line = bytearray()
    for b in data:
        if not line:
            if b == 0x23:
                line.append(b)
            continue
        line.append(b)
        if b == 0x0A:
            text = bytes(line[:-1])
            if text.endswith(b"\r"):
                text = text[:-1]
            result.append(windows1252(text))
            line = bytearray()
        elif len(line) == 256:
            line = bytearray()
    return result


def strict_object(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate key in %r" % keys)
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")


def main(argv):
    times = False
    if argv and argv[0] == "--times":
        times = True
        argv = argv[1:]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    jsonl, transcripts = argv[0], argv[1:]
    expected = []
    for t in transcripts:
        expected += sent_lines(t)

    with open(jsonl, "rb") as f:
        raw = f.read()
    if raw and not raw.endswith(b"\n"):
        print("FAIL: %s does not end with LF" % jsonl)
        return 1
    got = []
    last = None
    for number, text in enumerate(raw.split(b"\n")[:-1], 1):
        try:
            record = json.loads(text.decode("utf-8"), object_pairs_hook=strict_object,
                                parse_constant=refuse_constant)
        except ValueError as e:
            print("FAIL: %s:%d: %s" % (jsonl, number, e))
            return 1
        if not isinstance(record, dict) or not isinstance(record.get("line"), str):
            print("FAIL: %s:%d: no object with a string line" % (jsonl, number))
            return 1
        kinds = [k for k in ("frame", "receiver", "error") if k in record]
        if len(kinds) != 1:
            print("FAIL: %s:%d: kinds %r" % (jsonl, number, kinds))
            return 1
        if times:
            stamp = record.get("time")
            if not isinstance(stamp, str) or not TIME.match(stamp):
                print("FAIL: %s:%d: time %r" % (jsonl, number, stamp))
                return 1
            when = datetime.datetime.fromisoformat(stamp[:-1])
            if last is not None and when < last:
                print("FAIL: %s:%d: time %s before %s" % (jsonl, number, when, last))
                return 1
            last = when
        got.append(record["line"])

    if got != expected:
        for i, (g, e) in enumerate(zip(got, expected)):
            if g != e:
                print("FAIL: record %d: line %r, sent %r" % (i + 1, g, e))
                return 1
        print("FAIL: %d records, %d lines sent" % (len(got), len(expected)))
        return 1
    print("%s: %d records, all sent '#' lines in order" % (jsonl, len(got)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
