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
tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.sim-err" "$work/run.mon-err" "$work/run.events" "$work/run.server-err")

tarvo_start "$python" "$here/aprs_server.py" --port-file "$work/run.port" --record "$work/run.rec" \
  --events "$work/run.events" --keepalive 0.5 --plan cut:40 2>"$work/run.server-err"
await "the server's port" file_size_at_least "$work/run.port" 1
port=$(cat "$work/run.port")

tarvo_wine_ports_cable "$prefix" "$work" COM2 COM10

tarvo_start wine "$cli" simulate --device COM2 --seed 9 --count 400 --rate 50 --transcript "$work/run.T" \
  2>"$work/run.sim-err"
simulator=$tarvo_pid
# The monitor's enable command must find the simulator's port set up (raw,
# no echo): until then Wine's pty may echo it back into the monitor's log.
await "simulate to wait for the enable command" file_has "$work/run.sim-err" 'waiting for the enable command'
tarvo_start wine "$cli" monitor --log "$work/run.L" COM10 --ogn TARVO1 --station 46.5,7.25,1200 \
  --aprs-server "127.0.0.1:$port" --ogn-interval 0 --ogn-verbose --ogn-timing 300,5000,5000,60000 \
  >"$work/run.out" 2>"$work/run.mon-err"
monitor=$tarvo_pid

tarvo_wait -t 120 "$simulator" "simulate"
[[ "$tarvo_status" -eq 0 ]] || fail "simulate exited with $tarvo_status"
await_log_of "$work/run.T" "$work/run.L"
# The uplink sends what it has queued before the monitor ends.
tarvo_stop -INT "$monitor" "the monitor, on Ctrl-C,"
[[ "$tarvo_status" -eq 0 ]] || fail "monitor exited with $tarvo_status"

grep -q "^[0-9.]* 1 cut" "$work/run.events" || fail "the server never cut"
[[ "$(grep -c 'login TARVO1 verified' "$work/run.events")" -eq 2 ]] || fail "not two verified logins"
[[ "$(grep -c '^2	FNT' "$work/run.rec")" -ge 100 ]] || fail "too little sent after the reconnect"
"$python" "$here/check_packets.py" "$work/run.T" "$work/run.rec" TARVO1 0 lossy ||
  fail "packets differ from the frames"
echo PASS
