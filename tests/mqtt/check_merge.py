#!/usr/bin/env python3
"""Journals for the stations of a merge test, and the merged journal checked.

usage:
  check_merge.py journals FIRST N STEP_MS FILE:KEEP[:SHIFT_S]...
      For each FILE, N tracking frames from senders FIRST, FIRST+1, ...
      STEP_MS apart, from now on (SHIFT_S seconds added: a station whose
      clock is off); only those whose index i (0..N-1) makes the Python
      expression KEEP true, so that each station hears its own share. One
      now for all: the stations' clocks agree as real ones would.
  check_merge.py merged MERGED_JOURNAL FIRST N EXPECT [STRICT]
      The merged journal has each frame of senders FIRST..FIRST+N-1
      exactly once, none lost; EXPECT is a Python expression of i giving
      the stations that heard frame i, e.g. "['alpha','beta'][:1+i%2]".
      Their heard_by is exactly that (STRICT "strict") or a non-empty part
      of it (a broker restart: a copy that came after its record went out
      is not added). Records are in the merger's time order.
  check_merge.py clock_off MERGED_JOURNAL FIRST N STATION
      Every record of those senders that STATION heard names it in
      clock_off, and no other station is named there.
  check_merge.py count MERGED_JOURNAL FIRST N
      Every sender FIRST..FIRST+N-1 is in the merged journal (quietly).
"""
import datetime
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tarvo-cli"))
from check_journal import refuse_constant, strict_object  # noqa: E402

LINE = "#FNF 11,%X,1,0,1,B,601A43330F06B91100008C"


def journal(now, path, first, n, step, keep, shift=0.0):
    now += datetime.timedelta(seconds=shift)
    with open(path, "w") as f:
        for i in range(n):
            if not eval(keep, {}, {"i": i}):
                continue
            t = now + datetime.timedelta(milliseconds=i * step)
            stamp = t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (t.microsecond // 1000)
            f.write(json.dumps({"time": stamp, "line": LINE % (first + i)}) + "\n")


def records(path, first, n):
    """Each merged record of senders first..first+n-1, by sender index."""
    found = {}
    times = []
    with open(path, "rb") as f:
        for number, raw in enumerate(f.read().split(b"\n"), 1):
            if not raw:
                continue
            try:
                r = json.loads(raw.decode("utf-8"), object_pairs_hook=strict_object,
                               parse_constant=refuse_constant)
            except ValueError as e:
                raise SystemExit("FAIL: %s:%d: %s" % (path, number, e))
            line = r.get("line", "")
            parts = line.split(",")
            if not line.startswith("#FNF ") or len(parts) < 2:
                continue
            sender = int(parts[1], 16)
            if not first <= sender < first + n:
                continue
            i = sender - first
            if i in found:
                raise SystemExit("FAIL: %s:%d: frame %d of sender %X a second time" % (path, number, i, sender))
            found[i] = (number, r)
            times.append((number, r["time"]))
    for (a, ta), (b, tb) in zip(times, times[1:]):
        if tb < ta:
            raise SystemExit("FAIL: %s:%d: time %s before line %d's %s" % (path, b, tb, a, ta))
    return found


def main(argv):
    what = argv[1]
    if what == "journals":
        now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        for station in argv[5:]:
            parts = station.split(":")
            journal(now, parts[0], int(argv[2]), int(argv[3]), int(argv[4]), parts[1],
                    float(parts[2]) if len(parts) > 2 else 0.0)
        return 0
    path, first, n = argv[2], int(argv[3]), int(argv[4])
    found = records(path, first, n)
    if what == "count":
        return 0 if len(found) == n else 1
    missing = [i for i in range(n) if i not in found]
    if missing:
        raise SystemExit("FAIL: %s: %d of %d frames missing, first %d" % (path, len(missing), n, missing[0]))
    if what == "merged":
        expect, strict = argv[5], len(argv) > 6 and argv[6] == "strict"
        for i, (number, r) in sorted(found.items()):
            want = eval(expect, {}, {"i": i})
            got = r.get("heard_by")
            if not isinstance(got, list) or len(set(got)) != len(got):
                raise SystemExit("FAIL: %s:%d: heard_by %r" % (path, number, got))
            if strict and sorted(got) != sorted(want):
                raise SystemExit("FAIL: %s:%d: heard_by %r, not %r" % (path, number, got, want))
            if not got or not set(got) <= set(want):
                raise SystemExit("FAIL: %s:%d: heard_by %r, not part of %r" % (path, number, got, want))
        return 0
    if what == "clock_off":
        station = argv[5]
        flagged = 0
        for i, (number, r) in sorted(found.items()):
            off = r.get("clock_off", [])
            if station in r["heard_by"] and off != [station]:
                raise SystemExit("FAIL: %s:%d: clock_off %r, not [%r]" % (path, number, off, station))
            if station not in r["heard_by"] and off:
                raise SystemExit("FAIL: %s:%d: clock_off %r" % (path, number, off))
            flagged += station in off
        if not flagged:
            raise SystemExit("FAIL: %s: no record of %s flagged" % (path, station))
        return 0
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
