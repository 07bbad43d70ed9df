#!/usr/bin/env bash
# tarvo-cli merge --store, a club server's store: two stations replay their
# journals through a Mosquitto broker of the test's own; every merged record
# lands in the store once per station that heard it, under that station's id,
# exactly as importing each station's journal under its id gives. The store
# is PostgreSQL (a server of the test's own) where its binaries are, SQLite
# otherwise.
# usage: store_merge_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
usage="usage: store_merge_test.sh TARVO_CLI WORK_DIR"
cli="${1:?$usage}"
work="${2:?$usage}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=../mqtt/broker.sh
source "$here/../mqtt/broker.sh"
# shellcheck source=pg_server.sh
source "$here/pg_server.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
command -v sqlite3 >/dev/null || fail "sqlite3 is needed (scripts/setup installs it)"
timing=(--mqtt-timing "100,400,500")

# Each station's records in a store, as "station|time_ms|line" sorted.
if pg_binaries >/dev/null; then
  pg_start "$work/pg"
  store="$pg_url"
  dump() {
    pg_as_owner "$pg_bin/psql" -h "$pg_dir" -p "$pg_port" -U tarvo -d tarvo -Atc \
      "select convert_from(station, 'UTF8') || '|' || time_ms || '|' || convert_from(line, 'UTF8') from records order by 1"
  }
else
  echo "no PostgreSQL server binaries in /usr/lib/postgresql: the merge's store is SQLite"
  store=club.sqlite
  dump() { sqlite3 club.sqlite "select station || '|' || time_ms || '|' || cast(line as text) from records order by 1"; }
fi

broker merge
url="mqtt://127.0.0.1:$port"
tarvo_logs+=(merge.err)
tarvo_start "$cli" merge --mqtt "$url" --station-id merger "${timing[@]}" --journal merged.jsonl \
  --store "$store" >/dev/null 2>merge.err
merge=$tarvo_pid
await "the merge subscribed" file_has merge.err "merging the records of every station from $url"

# alpha hears every frame, beta every other one.
python3 "$here/../mqtt/check_merge.py" journals 256 60 100 alpha.jsonl:True 'beta.jsonl:i % 2 == 0'
replays=()
for name in alpha beta; do
  tarvo_logs+=("$name.err")
  tarvo_start "$cli" replay "$name.jsonl" --mqtt "$url" --station-id "$name" "${timing[@]}" \
    >/dev/null 2>"$name.err"
  replays+=("$tarvo_pid")
done
for pid in "${replays[@]}"; do
  tarvo_wait -t 60 "$pid" "a station's replay"
  ((tarvo_status == 0)) || fail "a station's replay exited with $tarvo_status"
done
await "every frame merged" python3 "$here/../mqtt/check_merge.py" count merged.jsonl 256 60
python3 "$here/../mqtt/check_merge.py" merged merged.jsonl 256 60 "['alpha', 'beta'] if i % 2 == 0 else ['alpha']" strict ||
  fail "the merge itself"
tarvo_stop "$merge" "the merge, on SIGTERM,"
((tarvo_status == 0)) || fail "the merge exited with $tarvo_status"

dump >stored.txt
alpha=$(grep -c '^alpha|' stored.txt || true)
beta=$(grep -c '^beta|' stored.txt || true)
((alpha == 60 && beta == 30)) || fail "the store has $alpha records of alpha and $beta of beta, not 60 and 30"
(($(wc -l <stored.txt) == 90)) || fail "the store has records of other stations: $(grep -v '^alpha|\|^beta|' stored.txt | head -3)"
# Each station's lines are its journal's.
for name in alpha beta; do
  diff <(grep "^$name|" stored.txt | cut -d'|' -f3 | sort) \
    <(python3 -c 'import json,sys; [print(json.loads(l)["line"]) for l in open(sys.argv[1])]' "$name.jsonl" | sort) ||
    fail "$name's records in the store are not its journal's lines"
done
[[ "$store" == club.sqlite ]] || pg_stop
stop_broker
echo PASS
