#!/usr/bin/env python3
"""Checks `tarvo-cli decode --raw --format json fixtures/vectors.capture`
against what the FANET test vectors say: fixtures/vectors.expected-json, one
record a line in the form docs/json.md gives (the unit tests of fanet/ read
the same file).

usage: check_vectors.py JSONL

Records must match field for field, nothing missing, nothing extra, true
and false never standing for 1 and 0.
"""
import json
import os
import sys

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "vectors.expected-json")


def same(got, want):
    if isinstance(want, bool) or isinstance(got, bool):
        return type(got) is type(want) and got == want
    return got == want


def records(path):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    if lines[-1] != "":
        raise ValueError(f"{path} does not end with LF")
    return [json.loads(line) for line in lines[:-1]]


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        got_all = records(argv[0])
    except ValueError as e:
        print(f"FAIL: {e}")
        return 1
    expected = records(EXPECTED)
    if len(got_all) != len(expected):
        print("FAIL: %d records, expected %d" % (len(got_all), len(expected)))
        return 1
    failed = 0
    for got, want in zip(got_all, expected):
        if set(got) != set(want):
            print("FAIL: %s: fields %s, expected %s" % (want["line"], sorted(got), sorted(want)))
            failed = 1
            continue
        for key, value in want.items():
            if not same(got[key], value):
                print("FAIL: %s: %s is %r, expected %r" % (want["line"], key, got[key], value))
                failed = 1
    if not failed:
        print("all %d test vectors as expected" % len(expected))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
