#!/usr/bin/env bash
# /api/status and /metrics of a monitor with the map's server, the daily
# journal and the simulator: both show the same figures (one set of
# counters), the records by kind add up to what the journal holds, the port
# is open, and Prometheus' own checker (promtool) accepts the metrics.
#
# usage: station_status_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: station_status_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: station_status_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../../scripts/lib/processes.sh
source "$here/../../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err)

start_simulator "$cli" sim.T --seed 4 --count 300 --rate 100 2>sim.err
tarvo_start "$cli" monitor --http 0 --log-dir logs --journal-dir journal "$sim_pty" >mon.out 2>mon.err
mon=$tarvo_pid
await "the map's address" file_has mon.err 'live map at http://127\.0\.0\.1:[0-9]+/'
url=$(grep -oE 'http://127\.0\.0\.1:[0-9]+' mon.err | head -n 1)
port_open() { curl -sf "$url/api/status" | grep -q '"state":"open"'; }
await "the status showing the port open" port_open
tarvo_wait -t 120 "$sim_pid" "simulate"
journal_lines() { (($(cat journal/*.jsonl | wc -l) >= $1)); }
await "every line in the journal" journal_lines "$(grep -c '^#' sim.T)"

# The figures are published every second: wait until they count every record
# and show the port closed (the simulator has ended).
status_counts_all() {
  curl -sf "$url/api/status" >status.json \
    && python3 -c 'import json,sys; s=json.load(open("status.json")); sys.exit(sum(s["records"].values()) != int(sys.argv[1]) or s["input"]["state"] != "closed")' \
      "$(cat journal/*.jsonl | wc -l)"
}
await "the status counting every record" status_counts_all
# Metrics between two equal status answers are of the same publication.
same_publication() {
  curl -sf "$url/api/status" >before.json && curl -sf "$url/metrics" -D metrics.head >metrics.txt \
    && curl -sf "$url/api/status" >status.json && cmp -s before.json status.json
}
await "/metrics and /api/status of one publication" same_publication
grep -qi '^content-type: text/plain; version=0.0.4' metrics.head || fail "metrics: $(cat metrics.head)"
promtool check metrics <metrics.txt >promtool.out 2>&1 || fail "promtool: $(cat promtool.out)"

python3 - status.json metrics.txt journal <<'PY' || fail "status and metrics disagree"
import glob, json, re, sys
status = json.load(open(sys.argv[1]))
metrics = {}
for line in open(sys.argv[2]):
    if line.startswith("#"):
        continue
    name, value = line.rsplit(" ", 1)
    metrics[name] = float(value)
journal = [json.loads(l) for f in sorted(glob.glob(sys.argv[3] + "/*.jsonl")) for l in open(f)]

def check(ok, what):
    if not ok:
        sys.exit(what)

check(metrics["tarvo_input_open"] == 0 and status["input"]["lost"] == metrics["tarvo_input_lost_total"] == 1,
      "the port is not shown gone")
check(status["lines"] == metrics["tarvo_lines_total"] >= len(journal), "lines")
by_kind = {}
for record in journal:
    kind = record.get("frame") or ("reply" if "receiver" in record else "error")
    by_kind[kind] = by_kind.get(kind, 0) + 1
check(status["records"] == by_kind, f"records {status['records']} != journal {by_kind}")
for kind, count in status["records"].items():
    check(metrics[f'tarvo_records_total{{kind="{kind}"}}'] == count, f"metrics for {kind}")
check(status["journal"]["file"].endswith(".jsonl") and status["journal"]["bytes"] > 0, "journal")
check(status["free_disk_bytes"] > 0 and metrics["tarvo_free_disk_bytes"] == status["free_disk_bytes"], "disk")
check(status["last_line"] / 1000 == metrics["tarvo_last_line_time_seconds"], "last line")
check(status["ogn"] is None, "ogn without --ogn")
print("records:", status["records"])
PY
tarvo_stop "$mon" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
echo PASS
