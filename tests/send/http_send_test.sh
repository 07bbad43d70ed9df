#!/usr/bin/env bash
# tarvo-cli monitor --http --http-send against tarvo-cli simulate: a message
# POSTed with the token goes on air (the simulator's transcript) and its
# outcome reaches the journal and the map's snapshot; requests without the
# token, with a wrong one, from another origin, too big or too many are
# refused; the token file is the user's alone and gone after the run.
#
# usage: http_send_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: http_send_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: http_send_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err)

# --http-send alone is a usage error.
status=0
"$cli" monitor --http-send /dev/null 2>alone.err || status=$?
((status == 2)) || fail "--http-send without --http: exit status $status, not 2"
grep -q -- '--http-send needs --http' alone.err || fail "--http-send without --http: no clear message"

start_simulator "$cli" air.T --seed 4 --rate 20 2>sim.err
tarvo_start "$cli" monitor --log run.L --journal run.jsonl --format json --http 127.0.0.1:0 --http-send \
  --http-send-token-file "$work/token" "$sim_pty" >run.out 2>mon.err
mon=$tarvo_pid
await "the monitor to print the map's address" file_has mon.err 'live map at http'
url=$(grep -o 'http://127.0.0.1:[0-9]*' mon.err | head -n 1)
await "the token file" file_size_at_least token 64
[[ "$(stat -c %a token)" == 600 ]] || fail "the token file's mode is $(stat -c %a token), not 600"
token=$(head -n 1 token)
grep -qF "$token" mon.err || fail "the token is not on standard error"

# post NAME EXPECTED-STATUS BODY CURL-ARGS...: the answer's body in NAME.body.
post() {
  local name="$1" expected="$2" body="$3" code
  shift 3
  code=$(curl -s -o "$name.body" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary "$body" "$@" "$url/api/send") || true
  [[ "$code" == "$expected" ]] || fail "$name: HTTP $code, not $expected: $(cat "$name.body")"
}
auth=(-H "Authorization: Bearer $token")

post no-token 401 '{"text":"x"}'
# The token with its last digit changed (to 1 where it is 0 already).
wrong="${token%?}0"
[[ "$wrong" != "$token" ]] || wrong="${token%?}1"
post wrong-token 401 '{"text":"x"}' -H "Authorization: Bearer $wrong"
post cross-origin 403 '{"text":"x"}' "${auth[@]}" -H 'Origin: http://127.0.0.2'
post cross-site 403 '{"text":"x"}' "${auth[@]}" -H 'Sec-Fetch-Site: cross-site'
post too-big 413 "{\"text\":\"$(printf 'a%.0s' {1..2000})\"}" "${auth[@]}"
post check-mark 400 $'{"text":"ok \xe2\x9c\x93"}' "${auth[@]}"
grep -q 'U+2713' check-mark.body || fail "check-mark: the reason is not given: $(cat check-mark.body)"
# "Grüezi €" in Windows-1252: FC for ü, 80 for €.
post hello 202 $'{"text":"Gr\xc3\xbcezi \xe2\x82\xac"}' "${auth[@]}" -H "Origin: $url"
grep -q '"id":1' hello.body || fail "hello: no id in $(cat hello.body)"
post ack 202 '{"text":"Landing","to":"11:1FE3","ack":true}' "${auth[@]}"

# The outcomes come as "sent" records.
await "the journal to hold the message's OK" file_has run.jsonl '"sent":"message".*"text":"Grüezi €".*"outcome":"accepted"'
await "the journal to hold the ACK" file_has run.jsonl '"outcome":"ack"'
# ... and in the map's snapshot, with the flag that shows the form.
await "the snapshot to show the ACK" bash -c "curl -s '$url/api/snapshot' | grep -q '\"outcome\":\"ack\"'"
curl -s "$url/api/snapshot" >snapshot.json
python3 - snapshot.json <<'PY' || fail "the snapshot's sent frames are wrong: $(cat snapshot.json)"
import json, sys
s = json.load(open(sys.argv[1], encoding="utf-8"))
assert s["sending"] is True
sent = {f["id"]: f for f in s["sent"]}
assert sent[1]["text"] == "Grüezi €" and sent[1]["outcome"] == "accepted" and "to" not in sent[1], sent
assert sent[2]["to"] == "11:1FE3" and sent[2]["outcome"] == "ack" and sent[2]["answer"] == "ACK,11,1FE3", sent
PY

# Six a minute: four more are taken, the next one is not.
for i in 3 4 5 6; do post "more-$i" 202 "{\"text\":\"more $i\"}" "${auth[@]}"; done
curl -s -D too-many.head -o too-many.body -H "Authorization: Bearer $token" --data-binary '{"text":"x"}' \
  "$url/api/send" >/dev/null || true
grep -q '^HTTP/1.1 429' too-many.head || fail "the seventh message in a minute: $(head -n 1 too-many.head)"
grep -qi '^Retry-After: [0-9]' too-many.head || fail "429 without Retry-After"
await "the journal to hold six accepted messages" \
  bash -c "[[ \$(grep -c '\"outcome\":\"accepted\"' run.jsonl) -ge 6 ]]"

tarvo_stop "$mon" "the monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "the monitor exited with $tarvo_status"
[[ ! -e token ]] || fail "the token file outlived the run"
tarvo_stop "$sim_pid" "simulate, on SIGTERM,"

# What went on air: exactly the messages taken, in order, the refused ones not.
grep '^#FNT 3,' air.T >air.given || true
head -n 2 air.given >air.first
printf '%s\n' '#FNT 3,0,0,0,0,9,004772FC657A692080' '#FNT 3,11,1FE3,0,1,8,004C616E64696E67' | cmp - air.first ||
  fail "the frames given to the module differ: $(cat air.given)"
[[ "$(wc -l <air.given)" -eq 6 ]] || fail "not six messages given to the module: $(cat air.given)"
