#!/usr/bin/env bash
# A station's daily files (--journal-dir, --log-dir) that cannot be written:
#   way   a folder in the place of the day's log and journal: each said once,
#         the lines kept and shown waiting in /api/status and /metrics; the
#         folders removed, every line is written late, whole and in order,
#         and the run ends with 0;
#   full  a full file system (a 4 MiB tmpfs mounted here, nearly filled; needs
#         root, skipped with exit 77 where it cannot be mounted): the journal
#         waits past its 1 MiB bound and drops its oldest lines, each trouble
#         said once (not once per line), the losses counted in /api/status
#         and /metrics; the space freed, what waits is written and the end
#         says how many were lost; no line in any file is cut, and the exit
#         status is 1.
#
# usage: unwritable_files_test.sh TARVO_CLI WORK_DIR way|full
set -euo pipefail
cli="${1:?usage: unwritable_files_test.sh TARVO_CLI WORK_DIR way|full}"
work="${2:?usage: unwritable_files_test.sh TARVO_CLI WORK_DIR way|full}"
mode="${3:?usage: unwritable_files_test.sh TARVO_CLI WORK_DIR way|full}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../../scripts/lib/processes.sh
source "$here/../../../scripts/lib/processes.sh"
if mountpoint -q "$work/disk" 2>/dev/null; then umount -l "$work/disk"; fi
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err)

# count_of FILE REGEX: how many lines of FILE match.
count_of() { grep -cE -- "$2" "$1" || true; }
# once FILE REGEX WHAT: exactly one line of FILE says it.
once() { [[ "$(count_of "$1" "$2")" == 1 ]] || fail "$3 said $(count_of "$1" "$2") times, not once"; }

# status_check PYTHON_CONDITION: /api/status (as s) and /metrics (as m, by
# sample) of one publication meet the condition.
status_check() {
  curl -sf "$url/api/status" >before.json && curl -sf "$url/metrics" >metrics.txt \
    && curl -sf "$url/api/status" >status.json && cmp -s before.json status.json \
    && python3 - "$1" <<'PY'
import json, sys
s = json.load(open("status.json"))
m = {}
for line in open("metrics.txt"):
    if not line.startswith("#"):
        name, value = line.rsplit(" ", 1)
        m[name] = float(value)
e = s["errors"]
sys.exit(0 if eval("(" + sys.argv[1] + ")") else 1)
PY
}

# Every journal line a whole JSON object, every log line ending in CR LF.
whole_lines() {
  python3 - <<'PY' || fail "a cut line"
import glob, json, sys
for path in sorted(glob.glob("*/journal/*.jsonl")):
    data = open(path, "rb").read()
    if data and not data.endswith(b"\n"):
        sys.exit(f"{path} ends inside a line")
    for number, line in enumerate(data.splitlines(), 1):
        try:
            json.loads(line)
        except ValueError:
            sys.exit(f"{path}:{number}: not a whole record: {line[:80]!r}")
for path in sorted(glob.glob("*/logs/*.log")):
    data = open(path, "rb").read()
    if data and not data.endswith(b"\r\n"):
        sys.exit(f"{path} ends inside a line")
print("every line whole")
PY
}

start_monitor() {
  tarvo_start "$cli" monitor --http 0 --log-dir "$1/logs" --journal-dir "$1/journal" "$sim_pty" \
    >mon.out 2>mon.err
  mon=$tarvo_pid
  await "the map's address" file_has mon.err 'live map at http://127\.0\.0\.1:[0-9]+/'
  url=$(grep -oE 'http://127\.0\.0\.1:[0-9]+' mon.err | head -n 1)
}

if [[ "$mode" == way ]]; then
  # Today's and tomorrow's, should the test run across midnight.
  for day in "$(date -u +%F)" "$(date -u -d tomorrow +%F)"; do
    mkdir -p "way/logs/$day.log" "way/journal/$day.jsonl"
  done
  start_simulator "$cli" sim.T --seed 5 --count 200 --rate 400 2>sim.err
  start_monitor way
  await "the log's failure said" file_has mon.err "cannot write log 'way/logs/[0-9-]+\.log': Is a directory"
  await "the journal's failure said" \
    file_has mon.err "cannot write journal 'way/journal/[0-9-]+\.jsonl': Is a directory"
  tarvo_wait -t 120 "$sim_pid" "simulate"
  sent=$(grep -c '^#' sim.T)
  await "the status showing every line waiting" status_check \
    "e.get('log_waiting') == e.get('journal_waiting') == $sent and 'log_lost' not in e
     and m['tarvo_unwritten_lines{file=\"log\"}'] == $sent and m['tarvo_lost_lines_total{file=\"journal\"}'] == 0"
  rmdir way/logs/*.log way/journal/*.jsonl
  await "the log written again" file_has mon.err "log 'way/logs/[0-9-]+\.log' written again: $sent lines written late$"
  await "the journal written again" \
    file_has mon.err "journal 'way/journal/[0-9-]+\.jsonl' written again: $sent lines written late$"
  await "the status clear again" status_check "e == {} and m['tarvo_unwritten_lines{file=\"journal\"}'] == 0"
  tarvo_stop "$mon" "monitor, on SIGTERM,"
  ((tarvo_status == 0)) || fail "monitor exited with $tarvo_status, though every line was written"
  once mon.err "cannot write log" "the log's failure"
  once mon.err "cannot write journal" "the journal's failure"
  await_log_of sim.T way/logs/*.log
  [[ "$(cat way/journal/*.jsonl | wc -l)" == "$sent" ]] || fail "the journal has not every line"
  whole_lines
  echo PASS
  exit 0
fi

[[ "$mode" == full ]] || fail "mode '$mode' is neither way nor full"
mkdir disk
if [[ "$(id -u)" != 0 ]]; then
  echo "SKIP: mounting a small file system needs root"
  exit 77
fi
if ! mount -t tmpfs -o size=4m tarvo-test "$work/disk" 2>mount.err; then
  echo "SKIP: cannot mount a tmpfs here: $(cat mount.err)"
  exit 77
fi
# Lazily: the monitor may still hold a file when the exit commands run.
tarvo_at_exit umount -l "$work/disk"
# Full but for three pages: the first lines fit, then one is cut by the
# disk and must be taken back.
head -c 8M /dev/zero >disk/filler 2>/dev/null || true
truncate -s -12288 disk/filler

# About 1.5 MiB of journal records, 0.3 MiB of log lines.
start_simulator "$cli" sim.T --seed 6 --count 6000 --rate 2000 2>sim.err
start_monitor disk
await -t 120 "the journal dropping" file_has mon.err "journal 'disk/journal/[0-9-]+\.jsonl': more than 1024 KiB"
tarvo_wait -t 180 "$sim_pid" "simulate"
sent=$(grep -c '^#' sim.T)
# Every line taken first: lines still on their way would add to the losses
# after they are read here.
total=$(wc -l <sim.T)
await "the status counting the losses" status_check \
  "s['lines'] == $total and e.get('journal_lost', 0) > 0 and e.get('journal_waiting', 0) > 0 and e.get('log_waiting', 0) > 0
   and m['tarvo_lost_lines_total{file=\"journal\"}'] == e['journal_lost']
   and m['tarvo_unwritten_lines{file=\"log\"}'] == e['log_waiting']"
lost=$(python3 -c 'import json; print(json.load(open("status.json"))["errors"]["journal_lost"])')
rm disk/filler
await "the journal written again" \
  file_has mon.err "journal 'disk/journal/[0-9-]+\.jsonl' written again: [0-9]+ lines written late, $lost lines lost$"
await "the log written again" file_has mon.err "log 'disk/logs/[0-9-]+\.log' written again: [0-9]+ lines written late$"
tarvo_stop "$mon" "monitor, on SIGTERM,"
((tarvo_status == 1)) || fail "monitor exited with $tarvo_status, not 1, though lines were lost"
file_has mon.err "journal 'disk/journal': $lost lines could not be written$" || fail "the end does not count the losses"
for what in "cannot write journal" "cannot write log" "journal '[^']*': more than"; do
  once mon.err "$what" "'$what'"
done
whole_lines
await_log_of sim.T disk/logs/*.log
[[ "$(cat disk/journal/*.jsonl | wc -l)" == "$((sent - lost))" ]] \
  || fail "the journal has $(cat disk/journal/*.jsonl | wc -l) lines, not $sent sent less $lost lost"
echo PASS
