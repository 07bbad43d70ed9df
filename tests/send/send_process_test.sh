#!/usr/bin/env bash
# tarvo-cli send against tarvo-cli simulate on a pseudo-terminal: the bytes
# that would go on air (the simulator's transcript), the exit statuses of OK,
# ACK, NACK, a refusal and silence, text refused before anything is sent, and
# the log of what arrived while send waited.
#
# usage: send_process_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: send_process_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: send_process_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err send.err)

# send NAME EXPECTED-STATUS ARGS...: one send, its output in NAME.out and NAME.err.
send() {
  local name="$1" expected="$2" status=0
  shift 2
  "$cli" send "$@" >"$name.out" 2>"$name.err" || status=$?
  cp "$name.err" send.err
  ((status == expected)) || fail "$name: exit status $status, not $expected"
}

# The transcript's lines of the frames the simulator was given.
given() { grep '^#FNT ' "$1" || true; }

# --- OK and ACK, and what goes on air ---
start_simulator "$cli" air.T --seed 2 --rate 200 2>sim.err
send hello 0 --log hello.L "$sim_pty" message Hello
grep -q 'took the message' hello.out || fail "hello: no word of success"
send name 0 "$sim_pty" name Forclaz
# "Grüezi €" in Windows-1252: FC for ü, 80 for €.
send umlaut 0 "$sim_pty" message $'Gr\xc3\xbcezi \xe2\x82\xac'
send ack 0 --log ack.L --journal ack.jsonl "$sim_pty" message --to 11:1FE3 --ack "Landing at the west field"
grep -q '11:1FE3 acknowledged the message' ack.out || fail "ack: the acknowledgement is not reported"
send weather 0 "$sim_pty" weather --wind-dir 225 --wind-kmh 12 --gust-kmh 40 --temp-c -3.5 \
  --humidity-pct 82 --pressure-hpa 1013 --station 45.865,6.223
tarvo_stop "$sim_pid" "simulate, on SIGTERM,"
((tarvo_status == 0)) || fail "simulate exited with $tarvo_status"

given air.T >air.given
printf '%s\n' \
  '#FNT 3,0,0,0,0,6,0048656C6C6F' \
  '#FNT 2,0,0,0,0,7,466F72636C617A' \
  '#FNT 3,0,0,0,0,9,004772FC657A692080' \
  '#FNT 3,11,1FE3,0,1,1A,004C616E64696E67206174207468652077657374206669656C64' >air.expected
head -n 4 air.given | cmp - air.expected || fail "the frames given to the module differ"
[[ "$(wc -l <air.given)" -eq 5 ]] || fail "not five frames given to the module"
grep -qx '#FNR ACK,11,1FE3' air.T || fail "the simulator sent no ACK"
# The weather frame, as a receiver would hear it, read by the decoder.
tail -n 1 air.given | sed -E 's/^#FNT 4,0,0,0,0,/#FNF 7F,1,1,0,4,/' >weather.heard
"$cli" decode --format json weather.heard >weather.json || fail "weather: the frame does not decode"
for field in '"frame":"service"' '"wind_heading_deg":225' '"wind_speed_kmh":12' '"wind_gust_kmh":40' \
  '"temp_c":-3.5' '"humidity_pct":82' '"lat":45.86'; do
  grep -qF "$field" weather.json || fail "weather: no $field in $(cat weather.json)"
done

# While send waited for the ACK (about a second), the traffic went on and
# reached its log whole: the log is the start of what the simulator sent.
grep -v '^#FNT ' air.T >air.sent
crlf_copy air.sent air.sent.crlf
for log in hello.L ack.L; do
  [[ "$(grep -c '^#FNF ' "$log")" -ge 1 ]] || fail "$log: no traffic logged while waiting"
done
[[ "$(grep -c '^#FNF ' ack.L)" -ge 50 ]] || fail "ack.L: the traffic of a second was not logged"
grep -q '^#FNR OK' ack.L || fail "ack.L: the module's answer is not logged"
head -c "$(wc -c <hello.L)" air.sent.crlf | cmp - hello.L || fail "hello.L is not the start of what was sent"

# The journal: the records received meanwhile, and two of the frame sent,
# its acceptance and its acknowledgement; readers of journals pass over them.
python3 - ack.jsonl <<'PY' || fail "ack.jsonl: the sent records are wrong"
import json, sys
records = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
sent = [r for r in records if "sent" in r]
assert [r["outcome"] for r in sent] == ["accepted", "ack"], sent
assert [r.get("answer") for r in sent] == ["OK", "ACK,11,1FE3"], sent
for r in sent:
    assert r["sent"] == "message" and r["id"] == sent[0]["id"] and r["to"] == "11:1FE3" and r["ack"] is True, r
    assert r["text"] == "Landing at the west field", r
    assert r["command"] == "#FNT 3,11,1FE3,0,1,1A,004C616E64696E67206174207468652077657374206669656C64", r
    assert "line" not in r and r["time"].endswith("Z"), r
received = [r for r in records if "line" in r]
assert len(received) >= 50 and len(received) + len(sent) == len(records), len(records)
PY
"$cli" decode --format json ack.jsonl >ack.decoded || fail "decode of the journal with sent records failed"
[[ "$(wc -l <ack.decoded)" -eq "$(grep -c '"line"' ack.jsonl)" ]] || fail "decode: not every received record"

# --- NACK ---
start_simulator "$cli" nack.T --seed 3 --nack-share 1 2>sim.err
send nack 3 "$sim_pty" message --to 11:1FE3 --ack "Hello?"
grep -q 'did not acknowledge.*NACK,11,1FE3' nack.err || fail "nack: no clear message"
tarvo_stop "$sim_pid" "simulate, on SIGTERM,"

# --- refused before sending: nothing is written to the port ---
send long 2 "$sim_pty" message "$(printf 'a%.0s' {1..127})"
grep -q 'at most 126' long.err || fail "long: the limit is not in the message"
send long-name 2 "$sim_pty" name "$(printf 'n%.0s' {1..128})"
grep -q 'at most 127' long-name.err || fail "long-name: the limit is not in the message"
send check-mark 2 "$sim_pty" message $'ok \xe2\x9c\x93'
grep -q "U+2713" check-mark.err || fail "check-mark: the character is not named"
send ack-alone 2 "$sim_pty" message --ack Hi
send bad-to 2 "$sim_pty" message --to 11-1FE3 Hi

# --- the module refuses, or is silent ---
# fake_module.py on a pseudo-terminal of socat's: it answers every #FNT with
# the reply given.
fake() {
  local name="$1" reply="$2"
  # socat splits EXEC's command on spaces and commas: the reply goes by the
  # environment.
  export FAKE_REPLY="$reply"
  tarvo_start socat "pty,rawer,link=$work/$name.pty" "EXEC:python3 $here/fake_module.py" \
    2>"$name.socat-err"
  fake_pid=$tarvo_pid
  await "socat to make $name.pty" test -e "$work/$name.pty"
}
fake refuse '#FNR ERR,12,incompatible type'
send refuse 1 --log refuse.L "$work/refuse.pty" name Forclaz
grep -q 'refused the name: ERR,12,incompatible type' refuse.err || fail "refuse: the module's text is missing"
grep -q '^#FNF 11,2B5,1,0,2,3,414243' refuse.L || fail "refuse: the frame before the answer is not logged"
tarvo_stop "$fake_pid" "socat"
fake silent ''
send silent 4 --timeout 0.5 "$work/silent.pty" message Hello
grep -q 'did not answer within 1 s' silent.err || fail "silent: no word of the time-out"
tarvo_stop "$fake_pid" "socat"

# --- a monitor that broadcasts its name and weather ---
printf '{"temp_c":-3.5,"wind_heading_deg":225,"wind_speed_kmh":12,"wind_gust_kmh":40}\n' >weather.json
start_simulator "$cli" station.T --seed 5 --rate 100 2>sim.err
tarvo_start "$cli" monitor --log station.L --journal station.jsonl --station 45.865,6.223 \
  --station-name Forclaz --weather-file weather.json "$sim_pty" >station.out 2>station.err
monitor=$tarvo_pid
oks_logged() { [[ -f station.L && "$(grep -c '^#FNR OK' station.L)" -ge 2 ]]; }
await "the monitor's name and weather to be answered" oks_logged
# Stale from now on: said once, and receiving goes on.
touch -d '-11 minutes' weather.json
# The file is looked at every 40 s.
await -t 90 "the stale weather file to be reported" file_has station.err 'older than 10 minutes'
frames_now=$(grep -c '^#FNF ' station.L)
more_frames() { [[ "$(grep -c '^#FNF ' station.L)" -ge $((frames_now + 100)) ]]; }
await "the monitor to go on receiving" more_frames
tarvo_stop "$monitor" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
tarvo_stop "$sim_pid" "simulate, on SIGTERM,"
given station.T >station.given
grep -qx '#FNT 2,0,0,0,0,7,466F72636C617A' station.given || fail "station: the name was not given"
grep -q '^#FNT 4,0,0,0,0,' station.given || fail "station: the weather was not given"
[[ "$(grep -c 'older than 10 minutes' station.err)" -eq 1 ]] || fail "station: stale not said exactly once"
if grep -q '^#FNR ERR' station.L; then fail "station: the module refused a command"; fi
# The log is the start of what the simulator sent: nothing lost to sending.
grep -v '^#FNT ' station.T >station.sent
crlf_copy station.sent station.sent.crlf
head -c "$(wc -c <station.L)" station.sent.crlf | cmp - station.L || fail "station.L is not what was sent"
[[ "$(grep -c '"sent":"name".*"outcome":"accepted"' station.jsonl)" -ge 1 ]] || fail "station: no sent name record"
[[ "$(grep -c '"sent":"weather".*"outcome":"accepted"' station.jsonl)" -ge 1 ]] || fail "station: no sent weather"

# A name the module could not take stops the monitor before it starts.
status=0
"$cli" monitor --log bad.L --station-name "$(printf 'n%.0s' {1..128})" "$work/nowhere" 2>bad.err || status=$?
((status == 2)) || fail "an overlong --station-name: exit $status"
grep -q 'at most 127' bad.err || fail "an overlong --station-name: $(cat bad.err)"
[[ ! -e bad.L ]] || fail "an overlong --station-name: the monitor started"

echo "PASS"
