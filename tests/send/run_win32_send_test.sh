#!/usr/bin/env bash
# tarvo-cli.exe send and simulate under Wine, in a prefix of its own whose
# COM2 and COM10 are the two ends of a null-modem pair of ptys: the simulator
# plays the module on COM2, send talks to it on COM10. The exit statuses of
# OK, ACK and NACK, text refused before sending, and the frames given to the
# module, from the simulator's transcript.
# Usage: run_win32_send_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_send_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_send_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.*
tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.sim-err" "$work/run.send-err")

tarvo_wine_ports_cable "$prefix" "$work" COM2 COM10

# send NAME EXPECTED-STATUS ARGS...
send() {
  local name="$1" expected="$2" status=0
  shift 2
  wine "$cli" send "$@" >"$work/run.$name.out" 2>"$work/run.send-err" || status=$?
  cp "$work/run.send-err" "$work/run.$name.err"
  ((status == expected)) || fail "$name: exit status $status, not $expected"
}

# simulator NAME OPTIONS...: the module on COM2, ready for commands.
simulator() {
  local name="$1"
  shift
  : >"$work/run.sim-err"
  tarvo_start wine "$cli" simulate --device COM2 --seed 4 --rate 50 --transcript "$work/run.$name.T" "$@" \
    2>"$work/run.sim-err"
  simulator_pid=$tarvo_pid
  await "simulate to wait for the enable command" file_has "$work/run.sim-err" 'waiting for the enable command'
}

simulator air
send hello 0 --log "$work/run.hello.L" COM10 message Hello
grep -q '^#FNR OK' "$work/run.hello.L" || fail "hello: the module's answer is not in the log"
send umlaut 0 COM10 message $'Gr\xc3\xbcezi \xe2\x82\xac'
send ack 0 COM10 message --to 11:1FE3 --ack "Landing at the west field"
grep -q '11:1FE3 acknowledged the message' "$work/run.ack.out" || fail "ack: not reported"
send name 0 COM10 name Forclaz
send long 2 COM10 message "$(printf 'a%.0s' {1..127})"
grep -q 'at most 126' "$work/run.long.err" || fail "long: the limit is not in the message"
tarvo_stop -INT "$simulator_pid" "simulate, on Ctrl-C,"
((tarvo_status == 0)) || fail "simulate exited with $tarvo_status"

grep '^#FNT ' "$work/run.air.T" >"$work/run.air.given" || true
printf '%s\n' \
  '#FNT 3,0,0,0,0,6,0048656C6C6F' \
  '#FNT 3,0,0,0,0,9,004772FC657A692080' \
  '#FNT 3,11,1FE3,0,1,1A,004C616E64696E67206174207468652077657374206669656C64' \
  '#FNT 2,0,0,0,0,7,466F72636C617A' >"$work/run.air.expected"
cmp "$work/run.air.expected" "$work/run.air.given" || fail "the frames given to the module differ"

simulator nack --nack-share 1
send nack 3 COM10 message --to 11:1FE3 --ack "Hello?"
grep -q 'did not acknowledge' "$work/run.nack.err" || fail "nack: no clear message"
tarvo_stop -INT "$simulator_pid" "simulate, on Ctrl-C,"

# A monitor that broadcasts the station's name and its weather.
printf '{"lat":45.865,"lon":6.223,"temp_c":-3.5,"wind_heading_deg":225,"wind_speed_kmh":12,"wind_gust_kmh":40}\n' \
  >"$work/run.weather.json"
simulator station
tarvo_start wine "$cli" monitor --log "$work/run.station.L" --station-name Forclaz \
  --weather-file "$work/run.weather.json" COM10 >"$work/run.station.out" 2>"$work/run.send-err"
monitor=$tarvo_pid
oks_logged() { [[ -f "$1" && "$(grep -c '^#FNR OK' "$1")" -ge 2 ]]; }
await "the monitor's name and weather to be answered" oks_logged "$work/run.station.L"
tarvo_stop -INT "$monitor" "the monitor, on Ctrl-C,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
tarvo_stop -INT "$simulator_pid" "simulate, on Ctrl-C,"
grep -qx '#FNT 2,0,0,0,0,7,466F72636C617A' "$work/run.station.T" || fail "station: the name was not given"
grep -q '^#FNT 4,0,0,0,0,' "$work/run.station.T" || fail "station: the weather was not given"
echo PASS
