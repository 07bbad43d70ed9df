#!/usr/bin/env bash
# tarvo-cli merge against a Mosquitto broker of the test's own (its own
# configuration, a free port on 127.0.0.1), the stations being replays of
# journals made here, each with its share of the same frames:
#  1. two stations: every frame exactly once in the merge's journal, its
#     heard_by the stations that heard it;
#  2. three, one of them with a clock 90 s off: flagged in clock_off, its
#     copies merged all the same; the map's snapshot shows the receivers
#     from their statuses and the senders with heard_by;
#  3. the broker stopped and started again while the stations go on: what
#     they queued arrives, every frame once.
# usage: merge_process_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
usage="usage: merge_process_test.sh TARVO_CLI WORK_DIR"
cli="${1:?$usage}"
work="${2:?$usage}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=broker.sh
source "$here/broker.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
check() { python3 "$here/check_merge.py" "$@"; }
# Quick reconnects and statuses, for a test that should not wait a minute.
timing=(--mqtt-timing "100,400,500")

# Persistence: the merge's session (its subscriptions, what waits for it)
# outlives a restart of the broker.
broker merge "persistence true" "persistence_location $work/"
url="mqtt://127.0.0.1:$port"
tarvo_logs+=(merge.err)
tarvo_start "$cli" merge --mqtt "$url" --station-id merger "${timing[@]}" --journal merged.jsonl \
  --http 127.0.0.1:0 --format json >merged.out 2>merge.err
merge=$tarvo_pid
await "the merge subscribed" file_has merge.err "merging the records of every station from $url"
http_port=$(sed -n 's|.*live map at http://127.0.0.1:\([0-9]*\)/.*|\1|p' merge.err)

# station NAME JOURNAL [ARGS...]: a replay publishing as NAME.
station() {
  local name="$1" journal="$2"
  shift 2
  tarvo_logs+=("$name.err")
  tarvo_start "$cli" replay "$journal" --mqtt "$url" --station-id "$name" "${timing[@]}" "$@" \
    >/dev/null 2>"$name.err"
  station_pid=$tarvo_pid
}

# 1. Two stations: alpha hears every frame, beta every other one.
check journals 256 40 100 a1.jsonl:True 'b1.jsonl:i % 2 == 0'
station alpha a1.jsonl --station 46.5,7.25,1200
alpha=$station_pid
station beta b1.jsonl --station 46.6,7.30
beta=$station_pid
tarvo_wait -t 60 "$alpha" "alpha's replay"
tarvo_wait -t 60 "$beta" "beta's replay"
await "the two stations' frames merged" check count merged.jsonl 256 40
check merged merged.jsonl 256 40 "['alpha', 'beta'] if i % 2 == 0 else ['alpha']" strict ||
  fail "two stations"

# 2. Three: gamma hears every third frame, with its clock 90 s behind.
check journals 512 40 100 a2.jsonl:True 'b2.jsonl:i % 2 == 0' 'c2.jsonl:i % 3 == 0:-90'
station alpha a2.jsonl --station 46.5,7.25,1200
alpha=$station_pid
station beta b2.jsonl --station 46.6,7.30
beta=$station_pid
station gamma c2.jsonl --station 46.7,7.40
gamma=$station_pid
for pid in "$alpha" "$beta" "$gamma"; do tarvo_wait -t 60 "$pid" "a station's replay"; done
await "the three stations' frames merged" check count merged.jsonl 512 40
check merged merged.jsonl 512 40 \
  "['alpha'] + (['beta'] if i % 2 == 0 else []) + (['gamma'] if i % 3 == 0 else [])" strict ||
  fail "three stations"
check clock_off merged.jsonl 512 40 gamma || fail "gamma's clock"
grep -Eq '"heard_by":\["(alpha|beta)","(alpha|beta)"' merged.out || fail "no heard_by in the JSON output"

snapshot() { curl -sf -H "Host: 127.0.0.1:$http_port" "http://127.0.0.1:$http_port/api/snapshot" >snapshot.json; }
receivers_shown() {
  snapshot && python3 - <<'PY'
import json, sys
s = json.load(open("snapshot.json"))
r = {x["station"]: x for x in s["receivers"]}
ok = set(r) >= {"alpha", "beta", "gamma"} and r["alpha"].get("lat") == 46.5 and "version" in r["gamma"]
ok = ok and all(not r[n]["online"] for n in ("alpha", "beta", "gamma"))  # their replays have ended
heard = [e.get("heard_by") for e in s["entries"] if e.get("heard_by")]
ok = ok and ["alpha", "beta", "gamma"] in [sorted(h) for h in heard]
sys.exit(0 if ok else 1)
PY
}
await "the receivers and heard_by on the map" receivers_shown

# 3. The broker goes away for a while and comes back; the stations go on
#    receiving and keep what they receive meanwhile.
check journals 1024 120 100 a3.jsonl:True 'b3.jsonl:i % 2 == 0'
station alpha a3.jsonl --journal alpha3.jsonl
alpha=$station_pid
station beta b3.jsonl --journal beta3.jsonl
beta=$station_pid
await "the first frames merged" file_has merged.jsonl '"line":"#FNF 11,40A,'
stop_broker
await "alpha received on while the broker is away" file_lines_at_least alpha3.jsonl 60
tarvo_start mosquitto -c "$work/merge.conf" 2>merge.broker2.err
broker_pid=$tarvo_pid
await "the broker back on port $port" tcp_listening "$port"
for pid in "$alpha" "$beta"; do tarvo_wait -t 60 "$pid" "a station's replay"; done
grep -q "connection to $url lost" alpha.err || fail "alpha did not notice the broker going"
await "every frame after the restart" check count merged.jsonl 1024 120
check merged merged.jsonl 1024 120 "['alpha', 'beta'] if i % 2 == 0 else ['alpha']" || fail "the restart"

tarvo_stop "$merge" "the merge, on SIGTERM,"
((tarvo_status == 0)) || fail "the merge exited with $tarvo_status"
grep -q "merged [0-9]* records from [0-9]* copies" merge.err || fail "the merge's counts are not said"
stop_broker
echo PASS
