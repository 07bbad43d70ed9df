#!/usr/bin/env python3
"""The stations of scripts/bench-mqtt-merge: N stations publishing records
through a broker on 127.0.0.1 into one `tarvo-cli merge`, and what the merge
made of them.

Each station is one `mosquitto_pub -l` (QoS 1) fed line by line, publishing
the publisher's message form (src/mqtt/record_message.cpp: the journal's JSON
object plus station, run and seq). The stations stand on a ring with
overlapping horizons: a frame is first heard by one station (busy sites more
often) and by the next 0 to 3 along the ring too. Every frame is unique
(sender and payload), so each must come out of the merge as one record whose
heard_by is exactly the stations that published it.

The merge's journal (written line by line as records go out) is followed as a
regular file; the time each line is first seen, against the time the frame's
first copy was handed to its mosquitto_pub, is the delay to the merged record.
The merge's CPU time and memory come from /proc/PID.

Every mosquitto_pub is a child of this process and is ended by it (end of
input, then SIGTERM by pid), also on SIGINT and SIGTERM.
"""

import argparse
import bisect
import datetime
import heapq
import itertools
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import threading
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


def iso(t):
    d = datetime.datetime.fromtimestamp(t, datetime.timezone.utc)
    return d.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (d.microsecond // 1000)


def parse_iso(text):
    d = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")
    return d.replace(tzinfo=datetime.timezone.utc).timestamp()


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime


def memory_kib(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, max(0, int(round(p / 100 * (len(s) - 1)))))]


class JournalFollower(threading.Thread):
    """Reads the journal as it grows; each whole line with the time it was first seen."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.lines, self.stop, self.lock = path, [], False, threading.Lock()

    def run(self):
        while not os.path.exists(self.path) and not self.stop:
            time.sleep(0.002)
        pending = b""
        with open(self.path, "rb") as f:
            while not self.stop:
                chunk = f.read()
                if not chunk:
                    time.sleep(0.002)
                    continue
                now = time.time()
                pending += chunk
                *whole, pending = pending.split(b"\n")
                with self.lock:
                    self.lines.extend((now, line) for line in whole if line)

    def count(self):
        with self.lock:
            return len(self.lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--merge-pid", type=int, required=True)
    ap.add_argument("--broker-pid", type=int, required=True)
    ap.add_argument("--journal", required=True)
    ap.add_argument("--template", required=True, help="one record as tarvo-cli decode --format json writes it")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--stations", type=int, default=50)
    ap.add_argument("--rate", type=float, default=10, help="copies per station per second, on average")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    template = json.loads(open(args.template).read())
    stations = ["st%02d" % i for i in range(args.stations)]
    # Busy sites hear more: each station's share of first hearings.
    weights = [rng.uniform(0.3, 2.0) for _ in stations]
    cumulative = list(itertools.accumulate(weights))
    # Heard by 1, 2, 3 or 4 stations along the ring.
    spread = [(1, 0.2), (2, 0.35), (3, 0.3), (4, 0.15)]
    mean_heard = sum(k * p for k, p in spread)
    frames_per_s = args.rate * args.stations / mean_heard
    aircraft = 600
    run = int(time.time() * 1000)

    procs = []

    def end_all(*_):
        for p in procs:
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def on_signal(signum, _frame):
        # Once: the stations are ended in main's finally, which a second
        # signal must not interrupt.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        raise SystemExit(128 + signum)

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    follower = JournalFollower(args.journal)
    follower.start()
    seqs = [0] * len(stations)

    def publish(i, line, t):
        seqs[i] += 1
        m = dict(template)
        m["time"], m["line"] = iso(t), line
        m.update(station=stations[i], run=run, seq=seqs[i])
        procs[i].stdin.write((json.dumps(m, separators=(",", ":")) + "\n").encode())
        procs[i].stdin.flush()

    def frame_line(n):
        # A tracking frame; the position bytes carry n, so that no two are alike.
        lat, lon = 0x601A43 + (n & 0xFFF), 0x330F06 + (n >> 12)
        return "#FNF 11,%X,1,0,1,B,%06X%06XB91100008C" % (0x1000 + n % aircraft, lat, lon)

    try:
        for i, s in enumerate(stations):
            procs.append(subprocess.Popen(
                ["mosquitto_pub", "-h", "127.0.0.1", "-p", str(args.port), "-i", "tarvo-" + s, "-q", "1",
                 "-t", "tarvo/%s/records" % s, "-l"],
                stdin=subprocess.PIPE, stderr=open("pub-%s.err" % s, "wb")))
        # Warm-up: one frame of each station's own; once the merge has them
        # all, every publisher is connected and the merge is subscribed.
        warm = set()
        for i in range(len(stations)):
            line = "#FNF 11,%X,1,0,1,B,601A43330F06B91100008C" % (0x9000 + i)
            warm.add(line)
            publish(i, line, time.time())
        deadline = time.time() + 30
        while follower.count() < len(stations):
            if time.time() > deadline:
                print("mqtt-merge-load: the merge did not write the warm-up records", file=sys.stderr)
                return 1
            time.sleep(0.01)
        skip = follower.count()

        cpu0, wall0 = cpu_seconds(args.merge_pid), time.time()
        broker_cpu0 = cpu_seconds(args.broker_pid)
        first_pub, heard, rss = {}, {}, []
        queue = []  # (due, order, station, line)
        order = n = copies = 0
        next_frame = wall0
        next_sample = wall0
        end = wall0 + args.seconds
        while True:
            now = time.time()
            if now >= next_sample:
                rss.append(memory_kib(args.merge_pid)["VmRSS"])
                next_sample += 1
            while next_frame <= now and next_frame < end:
                home = bisect.bisect_left(cumulative, rng.uniform(0, cumulative[-1]))
                k = rng.choices([k for k, _ in spread], [p for _, p in spread])[0]
                line = frame_line(n)
                n += 1
                heard[line] = [stations[(home + j) % len(stations)] for j in range(k)]
                # Each station passes its copy on after its own small delay
                # (serial line, receive loop, publisher thread).
                for j in range(k):
                    heapq.heappush(queue, (next_frame + rng.uniform(0, 0.05), order, (home + j) % len(stations), line))
                    order += 1
                next_frame += rng.expovariate(frames_per_s)
            while queue and queue[0][0] <= now:
                _, _, i, line = heapq.heappop(queue)
                t = time.time()
                first_pub.setdefault(line, t)
                publish(i, line, t)
                copies += 1
            if next_frame >= end and not queue:
                break
            wake = min(next_frame if next_frame < end else end, queue[0][0] if queue else end, next_sample)
            time.sleep(max(0, wake - time.time()))
        published_end = time.time()
        # The merge's share while the load runs (what it does for the last
        # frames' holds matches what it did not do in the first 2 s).
        cpu_end = cpu_seconds(args.merge_pid)
        broker_cpu_end = cpu_seconds(args.broker_pid)
        for p in procs:
            p.stdin.close()
        for p in procs:
            p.wait(timeout=60)
        # The last records go out 2 s after their first copy arrived.
        want = skip + len(heard)
        deadline = time.time() + 30
        while follower.count() < want and time.time() < deadline:
            time.sleep(0.01)
        # Anything more (a record split in two) would come within the hold.
        time.sleep(2.5)
        memory = memory_kib(args.merge_pid)
        follower.stop = True
        follower.join()

        seen, out_delay, arrival_delay, late, right, wrong, unknown = {}, [], [], [], 0, 0, 0
        for t_seen, raw in follower.lines[skip:]:
            r = json.loads(raw)
            line = r.get("line")
            if line in warm:
                continue
            if line not in heard:
                unknown += 1
                continue
            seen[line] = seen.get(line, 0) + 1
            if seen[line] > 1:
                continue
            out_delay.append((t_seen - first_pub[line]) * 1000)
            arrival = parse_iso(r["time"])
            # Both in whole ms, as the merge stamps its time.
            arrival_delay.append(round(arrival * 1000) - int(first_pub[line] * 1000))
            late.append((t_seen - arrival) * 1000 - 2000)
            if sorted(r.get("heard_by", [])) == sorted(heard[line]):
                right += 1
            else:
                wrong += 1
        split = sum(c - 1 for c in seen.values())
        lost = len(heard) - len(seen)
        busy = published_end - wall0
        counts = [0] * len(stations)
        for line, hs in heard.items():
            for s in hs:
                counts[int(s[2:])] += 1
        rates = sorted(c / args.seconds for c in counts)

        def ms(values):
            return "median %.1f ms, p99 %.1f ms, max %.1f ms" % (
                statistics.median(values), percentile(values, 99), max(values))

        print("load:                  %d stations, %.0f s, %d frames (%.0f/s), %d copies (%.0f/s)" %
              (len(stations), args.seconds, len(heard), len(heard) / args.seconds, copies,
               copies / args.seconds))
        print("per station:           %.1f to %.1f frames/s (median %.1f)" %
              (rates[0], rates[-1], statistics.median(rates)))
        print("heard by:              %s stations" % ", ".join(
            "%d: %d" % (k, sum(1 for h in heard.values() if len(h) == k)) for k, _ in spread))
        print("merged records:        %d (copies folded in: %d); lost %d, split %d, unknown %d" %
              (len(seen), copies - len(seen), lost, split, unknown))
        print("heard_by exact:        %d of %d (%d wrong)" % (right, len(seen), wrong))
        if out_delay:
            print("publish -> merge got:  " + ms(arrival_delay) + " (the merge's times are whole ms)")
            print("publish -> journal:    " + ms(out_delay) + " (2 s of it the merge's hold)")
            print("journal after due:     " + ms(late))
        print("merge CPU:             %.2f s in %.1f s: %.1f %% of one core" %
              (cpu_end - cpu0, busy, 100 * (cpu_end - cpu0) / busy))
        print("broker CPU:            %.2f s: %.1f %% of one core" %
              (broker_cpu_end - broker_cpu0, 100 * (broker_cpu_end - broker_cpu0) / busy))
        print("merge memory:          peak %.1f MiB (VmHWM), at the end %.1f MiB (VmRSS)" %
              (memory["VmHWM"] / 1024, memory["VmRSS"] / 1024))
        print("merge RSS every 30 s:  " + ", ".join("%.1f" % (v / 1024) for v in rss[::30]) + " MiB")
        return 0 if lost == 0 and split == 0 and wrong == 0 and unknown == 0 else 1
    finally:
        follower.stop = True
        end_all()


if __name__ == "__main__":
    sys.exit(main())
