#!/usr/bin/env bash
# tarvo-cli merge against stations that misbehave, on a Mosquitto broker of
# the test's own (127.0.0.1, a free port), the misbehaving ones being
# raw_publisher.py:
#  1. a retained distress call planted before the merge starts is not
#     written (and is counted);
#  2. a station flooding unique records as fast as it can beside a genuine
#     one (a replay at 40 records a second): every record of the genuine
#     station reaches the journal; what the flood lost is the flood's own,
#     counted per station in /api/status and /metrics and said on stderr;
#  3. a station publishing 60 kB lines, lines of two lines, lines without
#     '#': none is written, each is counted as the station's; lines with a
#     NUL or a CR inside, as noise gives them, are written; the merged
#     journal reads back with decode, every line, without a bad one;
#  4. new station ids, one per message: the merge's memory stays bounded
#     (its resident size sampled while they arrive), the refused counted.
# Prints the figures it measured.
# usage: merge_abuse_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
usage="usage: merge_abuse_test.sh TARVO_CLI WORK_DIR"
cli="${1:?$usage}"
work="${2:?$usage}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=broker.sh
source "$here/broker.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
raw() { python3 "$here/raw_publisher.py" "$port" "$@"; }
timing=(--mqtt-timing "100,400,500")

# The broker holds whatever the merge has not read yet: with Mosquitto's
# default bound (1000) a flood that outruns the merge (a sanitizer build on
# a loaded machine reads about a fifth of what the flood sends) makes the
# broker drop the genuine station's messages too, before the merge sees
# them; the test is of the merge's shares, not of the broker's queue
# (docs/mqtt.md says how deep a club's broker should be).
broker abuse "max_queued_messages 0"
url="mqtt://127.0.0.1:$port"

# 1. Planted before the merge starts: a retained record (a distress call).
raw --retain --qos 1 --topic tarvo/planter/records \
  --payload '{"line":"#FNF 7,99,1,0,1,B,601A43330F06B91100008C"}' >/dev/null

tarvo_logs+=(merge.err)
# Freed memory is given back at once under AddressSanitizer, so that what
# is sampled is what the merge keeps.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1:thread_local_quarantine_size_kb=64" \
  tarvo_start "$cli" merge --mqtt "$url" --station-id merger "${timing[@]}" --journal merged.jsonl \
  --http 127.0.0.1:0 --format json >/dev/null 2>merge.err
merge=$tarvo_pid
await "the merge subscribed" file_has merge.err "merging the records of every station from $url"
http_port=$(sed -n 's|.*live map at http://127.0.0.1:\([0-9]*\)/.*|\1|p' merge.err)
get() { curl -sf -H "Host: 127.0.0.1:$http_port" "http://127.0.0.1:$http_port$1"; }
# status EXPRESSION: true when the Python expression holds for /api/status's
# "merge" (m) and its stations (s).
status() {
  get /api/status >status.json &&
    python3 - "$1" <<'PY'
import json, sys
m = json.load(open("status.json"))["merge"]
s = m["stations"]
sys.exit(0 if eval(sys.argv[1]) else 1)
PY
}
await "the planted record counted" status 's.get("planter", {}).get("retained") == 1'

# 2. The flood, and beside it the genuine station.
tarvo_logs+=(flood.out)
tarvo_start python3 "$here/raw_publisher.py" "$port" --topic tarvo/flood/records --until flood.stop \
  --payload "{\"line\":\"#FNF 22,{x},1,0,1,B,601A43330F06B91100008C\"}" >flood.out
flood=$tarvo_pid
await "the flood merged" file_has merged.jsonl '"line":"#FNF 22,'
make_journal genuine.jsonl 400 25
tarvo_logs+=(genuine.err)
tarvo_start "$cli" replay genuine.jsonl --mqtt "$url" --station-id genuine "${timing[@]}" >/dev/null 2>genuine.err
tarvo_wait -t 120 "$tarvo_pid" "the genuine station's replay"
((tarvo_status == 0)) || fail "the genuine station's replay exited with $tarvo_status"
touch flood.stop
tarvo_wait -t 60 "$flood" "the flood"
genuine_all() {
  grep -F '"line":"#FNF 11,' merged.jsonl >genuine-merged.jsonl
  python3 - <<'PY'
import json, sys
want = {json.loads(l)["line"] for l in open("genuine.jsonl")}
got = set()
for l in open("genuine-merged.jsonl"):
    try:
        got.add(json.loads(l)["line"])
    except ValueError:
        pass  # the last line, being written
sys.exit(0 if want <= got else 1)
PY
}
await -t 120 "all 400 records of the genuine station in the merged journal" genuine_all
await "the flood's counts" status 's["flood"]["messages"] > 0 and s["genuine"]["dropped"] == 0'
flood_sent=$(cat flood.out)
flood_dropped=$(python3 -c 'import json; print(json.load(open("status.json"))["merge"]["stations"]["flood"]["dropped"])')
echo "flood: $flood_sent messages published, $flood_dropped dropped by the merge (the flood's own)"
if ((flood_dropped > 0)); then
  await "the flood's loss said while the merge runs" file_has merge.err "station flood: [0-9]+ dropped"
fi

# 3. Junk a receiver could never have sent.
raw --count 20 --topic tarvo/junk/records \
  --payload "{\"line\":\"#FNF 33,{x},$(printf 'A%.0s' $(seq 60000))\"}" >/dev/null
raw --count 5 --topic tarvo/junk/records --payload '{"line":"#FNF 33,{x},1\n#FNF 33,1,1"}' >/dev/null
raw --count 5 --topic tarvo/junk/records --payload '{"line":"FNF 33,{x},1"}' >/dev/null
raw --count 3 --topic tarvo/noisy/records --payload '{"line":"#FNF 44,{x},1\u0000,0\r,1,2,4142"}' >/dev/null
await "the junk counted as the station's" status 's["junk"]["bad_records"] == 30'
await "the noisy lines merged" file_has merged.jsonl '"line":"#FNF 44,3,'
if grep -q '#FNF 33,' merged.jsonl; then fail "junk was written"; fi
get /metrics >metrics.txt
grep -q '^tarvo_merge_station_bad_records_total{station="junk"} 30$' metrics.txt ||
  fail "/metrics lacks the station's bad records"
grep -q '^tarvo_merge_station_retained_total{station="planter"} 1$' metrics.txt ||
  fail "/metrics lacks the planted retained record"

# 4. New ids, one per message; the resident size sampled as they come.
rss() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$merge/status"; }
raw --count 5000 --topic 'tarvo/id{x}/status' --payload '{"online":true,"records":18446744073709551615}' \
  >/dev/null
await "the table of stations full" status 'm["refused"] > 0'
# A count of 2^64 - 1 is shown as the largest the page holds exactly, not -1.
get /api/snapshot >snapshot.json
python3 - <<'PY' || fail "a receiver's records are not clamped"
import json, sys
r = [x for x in json.load(open("snapshot.json"))["receivers"] if x["station"].startswith("id")]
sys.exit(0 if r and all(x.get("records") == 2**53 - 1 for x in r) else 1)
PY
before=$(rss)
samples=()
for round in 1 2 3 4 5; do
  raw --count 30000 --topic "tarvo/r${round}x{x}/status" --payload '{"online":true}' >/dev/null
  samples+=("$(rss)")
done
await "150,000 more ids refused" status 'm["refused"] >= 150000 and len(s) <= 1000'
after=$(rss)
echo "resident MB while 150,000 new ids arrived: $before, ${samples[*]}, $after"
((after - before < 40)) || fail "the merge grew from $before MB to $after MB with new ids"
grep -q "messages of new stations refused" merge.err || fail "the refused stations are not said"

tarvo_stop "$merge" "the merge, on SIGTERM,"
((tarvo_status == 0)) || fail "the merge exited with $tarvo_status"
grep -q "station junk: 30 bad records" merge.err || fail "the exit summary lacks the junk station"
grep -q "station planter: 1 retained records ignored" merge.err || fail "the exit summary lacks the planter"
if grep -q '#FNF 7,99,' merged.jsonl; then fail "the planted retained record was written"; fi

# The merged journal is one its own reader takes back whole.
"$cli" decode --format json merged.jsonl >decoded.jsonl 2>decode.err || fail "decode of the merged journal failed"
if [[ -s decode.err ]]; then fail "decode said: $(head -3 decode.err)"; fi
[[ $(wc -l <decoded.jsonl) -eq $(wc -l <merged.jsonl) ]] || fail "decode did not read every merged record"
stop_broker
echo PASS
