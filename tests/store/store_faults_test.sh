#!/usr/bin/env bash
# A live station's store in trouble while the simulator sends (monitor
# --store, the status in a file and at /api/status):
#  1. PostgreSQL (a server of the test's own, pg_server.sh) goes away for a
#     while and comes back: the log and the journal lose no line; the store
#     catches up with every record of the journal, none twice; /api/status
#     shows the failures and what waits meanwhile; stderr says it once as it
#     begins and once as it ends; the password is shown nowhere; the logbook
#     (JSON) and IGC files from it are byte for byte those from SQLite;
#  2. SQLite locked by another program (a write transaction held open): the
#     same, the lock said once, the records stored once it is free;
#  3. SQLite full (--store-max-mb below what the file holds already): the
#     log and the journal lose no line, the store's trouble is said once,
#     /api/status shows it, and at the end how many records were never
#     stored (exit status 1); importing the journal later fills the gap.
# usage: store_faults_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
usage="usage: store_faults_test.sh TARVO_CLI WORK_DIR"
cli="${1:?$usage}"
work="${2:?$usage}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=pg_server.sh
source "$here/pg_server.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
command -v sqlite3 >/dev/null || fail "sqlite3 is needed (scripts/setup installs it)"

# status EXPRESSION: true when the Python expression holds for /api/status's
# "store" (s).
status() {
  curl -sf -H "Host: 127.0.0.1:$http_port" "http://127.0.0.1:$http_port/api/status" >status.json &&
    python3 - "$1" <<'PY'
import json, sys
s = json.load(open("status.json"))["store"]
sys.exit(0 if eval(sys.argv[1]) else 1)
PY
}

# monitor NAME STORE [OPTIONS...]: a monitor of the simulator, slow enough
# to outlast a fault; its log NAME.L, journal NAME.jsonl, stderr NAME.err.
monitor() {
  local name="$1" store="$2"
  shift 2
  start_simulator "$cli" "$name.T" --seed 29 --rate 40 --count 1200 2>"$name.sim.err"
  tarvo_logs+=("$name.err" "$name.sim.err")
  tarvo_start "$cli" monitor --log "$name.L" --journal "$name.jsonl" --store "$store" "$@" \
    --http 127.0.0.1:0 "$sim_pty" >/dev/null 2>"$name.err"
  mon=$tarvo_pid
  await "$name's map" file_has "$name.err" 'live map at http://127.0.0.1:[0-9]+/'
  http_port=$(sed -n 's|.*live map at http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$name.err")
}

# finish NAME [STATUS]: the simulator's end awaited, every line in the log,
# the monitor stopped with STATUS (0).
finish() {
  local name="$1" expected="${2:-0}"
  tarvo_wait -t 240 "$sim_pid" "simulate"
  ((tarvo_status == 0)) || fail "simulate exited with $tarvo_status"
  await_log_of "$name.T" "$name.L"
  tarvo_stop "$mon" "the monitor, on SIGTERM,"
  ((tarvo_status == expected)) || fail "the monitor exited with $tarvo_status: $(cat "$name.err")"
  (($(wc -l <"$name.jsonl") >= 1200)) || fail "$name's journal has $(wc -l <"$name.jsonl") lines"
}

# said_once NAME TEXT: stderr has TEXT on exactly one line.
said_once() {
  local count
  count=$(grep -c -- "$2" "$1.err" || true)
  ((count == 1)) || fail "$1's stderr has '$2' $count times: $(cat "$1.err")"
}

# What the journal holds, as a store of its own.
sqlite3_rows() { sqlite3 "$1" "select count(*) from records"; }
"$cli" --version >/dev/null

# 1. PostgreSQL goes away and comes back.
if pg_binaries >/dev/null; then
  pg_start "$work/pg"
  monitor pg "$pg_url"
  await "pg's first records stored" status 's["rows"] > 0'
  shown="postgresql://tarvo@127.0.0.1:$pg_port/tarvo"
  grep -qF ", store $shown," pg.err || fail "the start line does not show the store without its password"
  pg_halt
  await "the outage in /api/status" status 's["failures"] > 0 and s["waiting"] > 0 and s["last_error"]'
  await "the records waiting to grow" status 's["waiting"] > 40'
  grep -qF "tarvo-cli: store $shown: records not stored: " pg.err || fail "the outage not said: $(cat pg.err)"
  pg_resume
  await "the store caught up" status 's["waiting"] == 0 and s["last_error"] is None'
  said_once pg "records not stored: "
  said_once pg "stored again: the "
  finish pg
  ! grep -qF "$pg_password" pg.err status.json || fail "the password was shown"
  "$cli" store import --store imported.sqlite pg.jsonl >/dev/null 2>import.err || fail "importing pg's journal"
  "$cli" store import --store "$pg_url" pg.jsonl >pg-again.out 2>import.err || fail "importing into PostgreSQL"
  # Nothing missing (no record new), nothing twice (as many as the journal's).
  grep -q ": [0-9]* records read, 0 new," pg-again.out || fail "the store missed records: $(cat pg-again.out)"
  pg_rows=$(pg_as_owner "$pg_bin/psql" -h "$pg_dir" -p "$pg_port" -U tarvo -d tarvo -Atc 'select count(*) from records')
  [[ "$pg_rows" == "$(sqlite3_rows imported.sqlite)" ]] ||
    fail "PostgreSQL has $pg_rows records, the journal $(sqlite3_rows imported.sqlite)"
  # The same answers from both: the logbook's JSON and the IGC files, byte
  # for byte.
  day=$(date -u +%F)
  for name in pg sqlite; do
    store=imported.sqlite
    [[ "$name" == sqlite ]] || store="$pg_url"
    "$cli" logbook --store "$store" --date "$day" --station 47.0,8.0 --format json >"logbook.$name.json" \
      2>logbook.err || fail "logbook from $name: $(cat logbook.err)"
    "$cli" export --igc "igc.$name" --store "$store" --date "$day" 2>export.err || fail "export --igc from $name"
  done
  cmp logbook.sqlite.json logbook.pg.json || fail "the logbooks of PostgreSQL and SQLite differ"
  grep -q '"sender"' logbook.sqlite.json || fail "the logbook has no flights: $(head -c 300 logbook.sqlite.json)"
  diff -r igc.sqlite igc.pg >/dev/null || fail "the IGC files of PostgreSQL and SQLite differ"
  pg_stop
else
  echo "SKIP 1: no PostgreSQL server binaries in /usr/lib/postgresql (scripts/setup installs postgresql)"
fi

# 2. SQLite locked by another program.
monitor lock lock.sqlite
await "lock's first records stored" status 's["rows"] > 0'
tarvo_logs+=(locker.err)
# A job's standard input is /dev/null: the program goes in a file.
cat >locker.py <<'PY'
import os, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN IMMEDIATE")
open("locked", "w").close()
while not os.path.exists("release"):
    time.sleep(0.05)
db.execute("COMMIT")
PY
tarvo_start python3 locker.py lock.sqlite 2>locker.err
locker=$tarvo_pid
await "the lock taken" test -e locked
await "the lock in /api/status" status 's["failures"] > 0 and "locked" in (s["last_error"] or "")'
await "records waiting behind the lock" status 's["waiting"] > 40'
touch release
tarvo_wait "$locker" "the program holding the lock"
await "the store caught up" status 's["waiting"] == 0 and s["last_error"] is None'
said_once lock "records not stored: database is locked"
said_once lock "stored again: the "
finish lock
"$cli" store import --store lock.sqlite lock.jsonl >lock-again.out 2>import.err || fail "importing lock's journal"
grep -q ": [0-9]* records read, 0 new," lock-again.out || fail "the store missed records: $(cat lock-again.out)"

# 3. SQLite full: a store of more than 1 MB already, capped at 1 MB.
python3 - <<'PY' >old.jsonl
for i in range(40000):
    print('{"time":"2025-06-01T%02d:%02d:%02d.%03dZ","line":"#FNR OK %06d"}'
          % (i // 3600000, i // 60000 % 60, i // 1000 % 60, i % 1000, i))
PY
"$cli" store import --store full.sqlite old.jsonl >/dev/null 2>import.err || fail "filling the store: $(cat import.err)"
(($(stat -c %s full.sqlite) > 1048576)) || fail "the filled store has only $(stat -c %s full.sqlite) bytes"
monitor full full.sqlite --store-max-mb 1
await "the full store in /api/status" status \
  's["failures"] > 0 and "full" in (s["last_error"] or "") and s["waiting"] > 40'
said_once full "records not stored: database or disk is full"
finish full 1
not_stored=$(sed -n 's/^tarvo-cli: store full.sqlite: \([0-9]*\) records not stored (database or disk is full)$/\1/p' full.err)
[[ -n "$not_stored" ]] || fail "the end does not say what was not stored: $(cat full.err)"
! grep -q "stored again" full.err || fail "a full store said it stored again"
# The gap filled from the journal, once there is room: exactly what the end
# said was not stored is new (the rest are the journal's own repeats).
"$cli" store import --store full.sqlite full.jsonl >full-import.out 2>import.err || fail "importing full's journal"
grep -Eq ": [0-9]+ records read, $not_stored new," full-import.out ||
  fail "$not_stored records said not stored, but the import: $(cat full-import.out)"
echo PASS
