#!/usr/bin/env python3
"""tarvo-cli follow and replay as processes.

follow: lines appended to a log by another process show up; a log emptied by
a new start of logging is read again from its start, and a line half written
before that does not run into the new lines; Ctrl-C (SIGINT) and SIGTERM end
it cleanly; a growing journal is followed with its own times. replay: a
journal played back gives the same lines, in the same order, as decoding its
lines; --speed 0 does not wait, a faster replay waits the journal's gaps
divided by the speed. Several inputs (a station's folder of daily files) are
read in time order; bad journal lines get one policy everywhere; a journal
or standard output that cannot be written ends follow and replay, named.

usage: follow_replay_check.py TARVO_CLI SOURCE_DIR WORK_DIR
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

cli, source, work = sys.argv[1:4]
fixture = os.path.join(source, "fixtures", "day.journal")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []
started = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def start(*args):
    out = open(f"{len(started)}.out", "w+b")
    err = open(f"{len(started)}.err", "w+b")
    process = subprocess.Popen([cli, *args], stdout=out, stderr=err)
    started.append(process)
    return process, out, err


def text(stream):
    stream.flush()
    with open(stream.name, "rb") as f:
        return f.read().decode("utf-8", errors="replace")


def wait_for(stream, what, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if what in text(stream):
            return True
        time.sleep(0.05)
    check(False, f"'{what}' did not show within {seconds} s; output:\n{text(stream)}")
    return False


def stop(process, sig):
    process.send_signal(sig)
    try:
        return process.wait(10)
    except subprocess.TimeoutExpired:
        check(False, f"{process.args} did not end on signal {sig}")
        process.kill()
        return process.wait()


def append_by_another_process(path, data, truncate=False):
    # As Tarvo logs: another program opens, writes and closes the file.
    subprocess.run(["sh", "-c", f"printf '%b' \"$1\" {'>' if truncate else '>>'} \"$2\"", "sh", data, path], check=True)


BEN = "#FNF 11,2B5,1,0,2,3,42656E"                 # Name from 11:2B5 'Ben'
ANNA = "#FNF 20,C9E,1,0,1,B,601A43330F06B094140540"  # Tracking from Paraglider 20:C9E
COL = "#FNF 1,110,1,0,2,B,436F6C2053746174696F6E"   # Name from 1:110 'Col Station'

try:
    # --- follow: what is there, then what is appended, then a new start of logging
    append_by_another_process("tarvo.log", BEN + "\\r\\n", truncate=True)
    follow, out, err = start("follow", "tarvo.log")
    wait_for(out, "Name from 11:2B5 'Ben'")
    append_by_another_process("tarvo.log", ANNA + "\\r\\n")
    wait_for(out, "Tracking from Paraglider 20:C9E at Pos   47.1822    8.5211")
    append_by_another_process("tarvo.log", COL[:20])  # half a line, then logging starts again
    time.sleep(0.4)
    append_by_another_process("tarvo.log", COL + "\\r\\n" + BEN + "\\r\\n", truncate=True)
    wait_for(err, "logging started again")
    wait_for(out, "Name from 1:110 'Col Station'")
    check(stop(follow, signal.SIGINT) == 0, "follow: exit code after Ctrl-C")
    lines = text(out).splitlines()
    check(lines == ["Name from 11:2B5 'Ben'",
                    "Tracking from Paraglider 20:C9E at Pos   47.1822    8.5211",
                    "Name from 1:110 'Col Station'",
                    "Name from 11:2B5 'Ben'"], f"follow: lines {lines}")

    # --from-end: only what comes after the start.
    follow, out, err = start("follow", "--from-end", "tarvo.log")
    wait_for(err, "following tarvo.log from its end")
    append_by_another_process("tarvo.log", ANNA + "\\r\\n")
    wait_for(out, "Tracking from Paraglider 20:C9E")
    check(stop(follow, signal.SIGTERM) == 0, "follow --from-end: exit code after SIGTERM")
    check(text(out).splitlines() == ["Tracking from Paraglider 20:C9E at Pos   47.1822    8.5211"],
          f"follow --from-end: lines {text(out).splitlines()}")

    # --- replay: the same lines as decoding the journal's lines, in order
    with open(fixture, encoding="utf-8") as f:
        entries = [json.loads(l) for l in f if l.strip()]
    with open("day.log", "wb") as log:
        for e in entries:
            log.write(e["line"].encode("latin-1") + b"\r\n")
    expected = subprocess.run([cli, "decode", "day.log"], capture_output=True, check=True).stdout.decode()
    check(expected.count("\n") >= 10, "decode of the fixture shows too few lines")

    for speed in ("0", "20"):
        began = time.monotonic()
        replay = subprocess.run([cli, "replay", "--speed", speed, fixture], capture_output=True, timeout=60)
        elapsed = time.monotonic() - began
        check(replay.returncode == 0, f"replay --speed {speed}: exit {replay.returncode}: {replay.stderr}")
        check(replay.stdout.decode() == expected, f"replay --speed {speed}: output differs from decode's:\n"
                                                  f"{replay.stdout.decode()}\n---\n{expected}")
        print(f"replay --speed {speed}: {elapsed:.2f} s for a journal of 14 s")
        if speed == "20":
            # The journal spans 14 s: at 20 times the speed the waits add up to 0.7 s.
            check(elapsed >= 0.6, f"replay --speed 20 took {elapsed:.2f} s: it did not wait")

    # Ctrl-C ends a slow replay after the lines already due.
    replay, out, err = start("replay", "--speed", "0.5", fixture)
    wait_for(out, "Name from 20:C9E")
    check(stop(replay, signal.SIGINT) == 0, "replay: exit code after Ctrl-C")
    check(len(text(out).splitlines()) < len(expected.splitlines()), "replay: went on after Ctrl-C")

    refused = subprocess.run([cli, "replay", "day.log"], capture_output=True, timeout=30)
    check(refused.returncode == 2 and b"not a journal" in refused.stderr, f"replay of a log: {refused}")

    # --- several inputs: a station's daily files, read in time order
    os.makedirs("station")
    day1 = [e for e in entries if e["time"] < "2026-12-13T10:00:07"]
    day2 = [dict(e, time=e["time"].replace("-13T", "-14T")) for e in entries if e not in day1]
    for name, day in (("2026-12-14.jsonl", day2), ("2026-12-13.jsonl", day1)):
        with open(os.path.join("station", name), "w", encoding="utf-8") as f:
            f.writelines(json.dumps(e) + "\n" for e in day)
    with open(os.path.join("station", "2026-12-13.log"), "wb") as f:  # the journal of that day is read instead
        f.write(b"#FNF 1,1,1,0,2,3,585858\r\n")
    with open("one.jsonl", "w", encoding="utf-8") as f:
        f.writelines(json.dumps(e) + "\n" for e in day1 + day2)
    whole = subprocess.run([cli, "decode", "--format", "json", "one.jsonl"], capture_output=True, check=True).stdout
    folder = subprocess.run([cli, "decode", "--format", "json", "station"], capture_output=True)
    check(folder.returncode == 0 and folder.stdout == whole, f"decode of a folder: {folder.stderr}")
    files = subprocess.run([cli, "decode", "--format", "json", "station/2026-12-14.jsonl",
                            "station/2026-12-13.jsonl"], capture_output=True)
    check(files.stdout == whole, "decode of two journals given late day first: not in time order")
    replayed = subprocess.run([cli, "replay", "--speed", "0", "--format", "json", "station"], capture_output=True,
                              timeout=60)
    check(replayed.returncode == 0 and replayed.stdout == whole, f"replay of a folder: {replayed.stderr}")
    exported = [subprocess.run([cli, "export", "--gpx", *inputs], capture_output=True, check=True).stdout
                for inputs in (["one.jsonl"], ["station"])]
    check(exported[0] == exported[1], "export of a folder differs from export of the one journal")

    # --- bad journal lines: one policy for decode, export and replay
    with open("bad.jsonl", "w", encoding="utf-8") as f:
        f.write(json.dumps(entries[0]) + "\n")
        for i in range(7):
            f.write('{"line": "#FNR OK", "time": "noon"}\n')
        f.write(json.dumps(entries[1]) + "\n" + '{"line": "#FNF 1,')  # cut off by a crash
    for args in (["decode"], ["export", "--kml"], ["replay", "--speed", "0"]):
        result = subprocess.run([cli, *args, "bad.jsonl"], capture_output=True, timeout=60)
        err = result.stderr.decode()
        numbered = [l for l in err.splitlines() if ": bad journal line: " in l]
        check(result.returncode == 1, f"{args[0]} of a journal with bad lines: exit {result.returncode}")
        check(len(numbered) == 5 and numbered[0].startswith("tarvo-cli: bad.jsonl:2: bad journal line: "
                                                           "\"time\" is not an ISO 8601 UTC time"),
              f"{args[0]}: the first five bad lines with their numbers:\n{err}")
        check("tarvo-cli: bad.jsonl: 8 bad journal lines skipped" in err, f"{args[0]}: no total:\n{err}")
        check(args[0] == "export" or result.stdout.decode().count("\n") == 2, f"{args[0]}: the good lines")

    # --- a journal that cannot be written is told at once with the reason; its
    # records are kept and retried while the run goes on, and those never
    # written make the run fail
    follow, out, err = start("follow", "--journal", "/dev/full", "tarvo.log")
    wait_for(err, "cannot write journal '/dev/full': No space left")
    check(stop(follow, signal.SIGINT) == 1, "follow to a full journal: exit code after Ctrl-C")
    check("could not be written" in text(err), f"follow to a full journal: the loss untold:\n{text(err)}")

    # --- standard output that cannot be written ends the run, names what failed and why, exit 1;
    # a journal that still cannot be written when the input ends fails the run
    full = [
        (["replay", "--journal", "/dev/full", fixture], {}, "cannot write journal '/dev/full': No space left"),
        (["follow", "tarvo.log"], {"stdout": "/dev/full"}, "cannot write to standard output: No space left"),
        (["replay", "--speed", "0", "--format", "json", fixture], {"stdout": "/dev/full"},
         "cannot write to standard output: No space left"),
    ]
    for args, redirect, message in full:
        with open(redirect.get("stdout", os.devnull), "wb") as out:
            result = subprocess.run([cli, *args], stdout=out, stderr=subprocess.PIPE, timeout=30)
        err = result.stderr.decode()
        check(result.returncode == 1 and message in err, f"{' '.join(args)} > {redirect}: exit "
                                                         f"{result.returncode}:\n{err}")
        check("standard output" in message or "cannot write to standard output" not in err,
              f"{' '.join(args)}: blames standard output for the journal:\n{err}")

    # --- follow a journal as it grows: its records keep their own times
    shutil.copy(fixture, "growing.jsonl")
    follow, out, err = start("follow", "--format", "json", "growing.jsonl")
    wait_for(out, entries[-1]["line"])
    with open("growing.jsonl", "a", encoding="utf-8") as f:
        f.write(json.dumps({"time": "2026-12-13T11:00:00.000Z", "line": BEN}) + "\n")
    wait_for(out, "2026-12-13T11:00:00.000Z")
    check(stop(follow, signal.SIGINT) == 0, "follow of a journal: exit code after Ctrl-C")
    records = [json.loads(l) for l in text(out).splitlines()]
    check([r["time"] for r in records] == [e["time"] for e in entries] + ["2026-12-13T11:00:00.000Z"],
          "follow of a journal: the records' times are not the journal's")
finally:
    for process in started:
        if process.poll() is None:
            process.kill()
            process.wait()

if failures:
    print(f"{len(failures)} check(s) failed", file=sys.stderr)
    sys.exit(1)
print("follow and replay checks passed")
