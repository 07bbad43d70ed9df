#!/usr/bin/env bash
# tarvo-cli.exe under Wine as an OGN station: simulate on COM2 and monitor
# --ogn on COM10 (a null-modem pair of ptys in a prefix of the script's own),
# sending to the native stand-in APRS-IS server on 127.0.0.1, which cuts the
# first connection. The log holds exactly what the simulator sent; the server
# gets a verified login twice and packets that check_packets.py finds true to
# the frames sent, read back by direwolf's decode_aprs.
# Usage: run_win32_uplink_test.sh TARVO_CLI_EXE WORK_DIR PYTHON
set -euo pipefail

cli="${1:?usage: run_win32_uplink_test.sh TARVO_CLI_EXE WORK_DIR PYTHON}"
work="${2:?usage: run_win32_uplink_test.sh TARVO_CLI_EXE WORK_DIR PYTHON}"
python="${3:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.*

cleanup() {
  tarvo_end_processes
  tarvo_wine_ports_cleanup "$prefix"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work/run.sim-err" "$work/run.mon-err" "$work/run.events" "$work/run.server-err"; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

"$python" "$here/aprs_server.py" --port-file "$work/run.port" --record "$work/run.rec" \
  --events "$work/run.events" --keepalive 0.5 --plan cut:40 2>"$work/run.server-err" &
pids+=("$!")
await "the server's port" test -s "$work/run.port"
port=$(cat "$work/run.port")

tarvo_wine_prefix_ensure "$prefix"
tarvo_wine_ports_pair "$work" cable
tarvo_wine_ports_map "$prefix" "COM2=$TARVO_PAIR_A" "COM10=$TARVO_PAIR_B"
# shellcheck disable=SC2031  # set here for every Wine command below
export WINEPREFIX="$prefix" WINEDEBUG=-all

wine "$cli" simulate --device COM2 --seed 9 --count 400 --rate 50 --transcript "$work/run.T" \
  2>"$work/run.sim-err" &
simulator=$!
pids+=("$simulator")
# The monitor's enable command must find the simulator's port set up (raw,
# no echo): until then Wine's pty may echo it back into the monitor's log.
for ((tries = 0; tries < 300; tries++)); do
  grep -q 'waiting for the enable command' "$work/run.sim-err" 2>/dev/null && break
  sleep 0.1
done
wine "$cli" monitor --log "$work/run.L" COM10 --ogn TARVO1 --station 46.5,7.25,1200 \
  --aprs-server "127.0.0.1:$port" --ogn-interval 0 --ogn-verbose --ogn-timing 300,5000,5000,60000 \
  >"$work/run.out" 2>"$work/run.mon-err" &
monitor=$!
pids+=("$monitor")

for ((tries = 0; tries < 1200; tries++)); do
  kill -0 "$simulator" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$simulator" || status=$?
[[ "$status" -eq 0 ]] || fail "simulate exited with $status"
sleep 1.5
kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
[[ "$status" -eq 0 ]] || fail "monitor exited with $status"

awk '{ printf "%s\r\n", $0 }' "$work/run.T" >"$work/run.T-crlf"
cmp "$work/run.T-crlf" "$work/run.L" || fail "the log differs from what was sent"
grep -q "^[0-9.]* 1 cut" "$work/run.events" || fail "the server never cut"
[[ "$(grep -c 'login TARVO1 verified' "$work/run.events")" -eq 2 ]] || fail "not two verified logins"
[[ "$(grep -c '^2	FNT' "$work/run.rec")" -ge 100 ]] || fail "too little sent after the reconnect"
"$python" "$here/check_packets.py" "$work/run.T" "$work/run.rec" TARVO1 0 lossy ||
  fail "packets differ from the frames"
echo PASS
