#!/usr/bin/env bash
# tarvo-cli's history store: a monitor on the simulator with --store holds in
# the store exactly what importing its journal gives (stopping writes the
# last batch), and the status shows the store; importing a journal twice
# stores nothing twice; a file that is no store is refused and left as it was.
#
# usage: store_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
usage="usage: store_test.sh TARVO_CLI WORK_DIR"
cli="${1:?$usage}"
work="${2:?$usage}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err import.err)
command -v sqlite3 >/dev/null || fail "sqlite3 is needed (scripts/setup installs it)"

rows() { sqlite3 "$1" "select count(*) from records"; }
dump() { sqlite3 "$1" "select time_ms, station, hex(line) from records order by 1, 2, 3"; }

# The live run, stopped as soon as its log holds every line sent.
start_simulator "$cli" sent.T --seed 29 --rate 3000 --count 3000 2>sim.err
tarvo_start "$cli" monitor --log run.L --journal day.jsonl --store live.sqlite --store-keep-days 30000 \
  --status-file status.json "$sim_pty" >run.out 2>mon.err
mon=$tarvo_pid
await "the status file showing the store" grep -q '"store":{"file":"live.sqlite","rows":' status.json
tarvo_wait -t 240 "$sim_pid" "simulate"
((tarvo_status == 0)) || fail "simulate exited with $tarvo_status"
await_log_of sent.T run.L
tarvo_stop "$mon" "the monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "the monitor exited with $tarvo_status"
grep -q ', store live.sqlite,' mon.err || fail "the start line does not name the store"

journal_lines=$(wc -l <day.jsonl)
((journal_lines >= 3000)) || fail "the journal has $journal_lines lines"
live_rows=$(rows live.sqlite)
((live_rows > 0)) || fail "the live store is empty"

# The journal into a new store, twice: the second time nothing is new.
"$cli" store import --store imported.sqlite day.jsonl >first.out 2>import.err || fail "the first import failed"
first_rows=$(rows imported.sqlite)
grep -qx "imported.sqlite: $journal_lines records read, $first_rows new, $((journal_lines - first_rows)) already there" \
  first.out || fail "the first import says: $(cat first.out)"
"$cli" store import --store imported.sqlite "$work" >second.out 2>import.err || fail "the second import failed"
grep -qx "imported.sqlite: $journal_lines records read, 0 new, $journal_lines already there" second.out ||
  fail "the second import (the folder) says: $(cat second.out)"
[[ "$(rows imported.sqlite)" == "$first_rows" ]] || fail "the second import stored rows again"

# What the live run stored is what its journal holds, the last tick's batch too.
[[ "$live_rows" == "$first_rows" ]] || fail "the live store has $live_rows rows, its journal $first_rows"
dump live.sqlite >live.dump
dump imported.sqlite >imported.dump
cmp live.dump imported.dump || fail "the live store and the imported journal differ"
"$cli" store import --store live.sqlite day.jsonl >again.out 2>import.err || fail "import into the live store failed"
grep -q ": $journal_lines records read, 0 new," again.out || fail "the live store lacked records: $(cat again.out)"
(($(sqlite3 live.sqlite "select count(*) from positions") > 0)) || fail "no positions derived"

# A day's flights: the journal re-timed to ten lines a second from 10:00 UTC,
# as the simulator's default rate would have come in.
python3 - day.jsonl >flown.jsonl <<'PY'
import json, sys
for i, text in enumerate(open(sys.argv[1], encoding="utf-8")):
    record = json.loads(text)
    ms = 10 * 3600 * 1000 + i * 100
    record["time"] = "2026-12-09T%02d:%02d:%02d.%03dZ" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
    print(json.dumps(record, ensure_ascii=False, separators=(",", ":")))
PY
"$cli" store import --store flown.sqlite flown.jsonl >/dev/null 2>import.err || fail "import of the day failed"
"$cli" logbook --store flown.sqlite --date 2026-12-09 --format json >logbook.json 2>logbook.err ||
  fail "logbook exited non-zero: $(cat logbook.err)"
flights=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["date"]=="2026-12-09"; print(len(d["flights"]))' logbook.json) ||
  fail "logbook's JSON: $(head -c 300 logbook.json)"
((flights > 0)) || fail "the logbook has no flights"
"$cli" logbook --store flown.sqlite --date 2026-12-09 --format csv >logbook.csv 2>logbook.err || fail "logbook csv"
[[ "$(($(wc -l <logbook.csv) - 1))" == "$flights" ]] || fail "the CSV has another count of flights than the JSON"
"$cli" logbook --store flown.sqlite --date 2026-12-09 >logbook.txt 2>logbook.err || fail "logbook text"
grep -q "^2026-12-09: $flights flight" logbook.txt || fail "the text logbook says: $(head -n 1 logbook.txt)"
"$cli" logbook --store flown.sqlite --date 2026-12-10 >empty.txt 2>logbook.err || fail "logbook of an empty day"
grep -qx "2026-12-10: 0 flights" empty.txt || fail "an empty day says: $(cat empty.txt)"
status=0
"$cli" logbook --store flown.sqlite --date 9.12.2026 >/dev/null 2>logbook.err || status=$?
((status == 2)) || fail "a day that is no YYYY-MM-DD exited with $status"
status=0
"$cli" logbook --store missing.sqlite >/dev/null 2>logbook.err || status=$?
((status == 1)) || fail "a logbook of a missing store exited with $status"
grep -q "missing.sqlite: no store there" logbook.err || fail "a missing store: $(cat logbook.err)"
[[ ! -e missing.sqlite ]] || fail "the logbook made a store where there was none"

# IGC files from the store and from the journal: the same files, one per
# flight, each read back whole by gpsbabel.
"$cli" export --igc igc-store --store flown.sqlite --date 2026-12-09 2>export.err || fail "export --igc from the store"
"$cli" export --igc igc-journal flown.jsonl 2>export.err || fail "export --igc from the journal"
diff -r igc-store igc-journal >/dev/null || fail "IGC files from the store and from the journal differ"
[[ "$(find igc-store -name '*.igc' | wc -l)" == "$flights" ]] || fail "not one IGC file per flight of the logbook"
if command -v gpsbabel >/dev/null; then
  for file in igc-store/*.igc; do
    fixes=$(grep -c '^B' "$file")
    read_back=$(gpsbabel -t -i igc -f "$file" -o unicsv -F - 2>/dev/null | tail -n +2 | wc -l)
    [[ "$read_back" == "$fixes" ]] || fail "gpsbabel read $read_back of the $fixes fixes of $file"
  done
fi
# Only one sender.
first=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["flights"][0]["sender"])' logbook.json)
"$cli" export --igc igc-one --only "$first" flown.jsonl 2>export.err || fail "export --igc --only"
[[ "$(find igc-one -name '*.igc' | wc -l)" -ge 1 ]] || fail "--only $first wrote no file"
! find igc-one -name '*.igc' | grep -qv -- "-${first//:/}-" || fail "--only $first wrote other senders' files"

# A file that is no store: refused, said why, left as it was.
printf 'not a database, not at all; just some bytes to keep\n%.0s' {1..100} >notes.txt
cp notes.txt notes.orig
status=0
"$cli" store import --store notes.txt day.jsonl >/dev/null 2>refused.err || status=$?
((status == 1)) || fail "import into a file that is no store exited with $status"
grep -q "notes.txt" refused.err || fail "the refusal does not name the file: $(cat refused.err)"
cmp notes.txt notes.orig || fail "the file that is no store was changed"
status=0
"$cli" replay --speed 0 --store notes.txt day.jsonl >/dev/null 2>refused.err || status=$?
((status == 1)) || fail "replay --store on a file that is no store exited with $status"
grep -q "notes.txt" refused.err || fail "replay's refusal does not name the file: $(cat refused.err)"
cmp notes.txt notes.orig || fail "replay changed the file that is no store"
echo PASS
