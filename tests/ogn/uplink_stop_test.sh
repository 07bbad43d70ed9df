#!/usr/bin/env bash
# A stop request ends tarvo-cli monitor --ogn promptly whatever the OGN
# server does: one that never reads what it is sent (the uplink's writes
# wait), and one whose connect hangs (a listening socket with a full
# backlog, so the system drops the connection request). Each time the
# monitor ends within a few seconds of the request, with status 0 and the log
# exactly what the simulated receiver sent. Only 127.0.0.1.
#
# With "wine", tarvo-cli.exe runs under Wine in a prefix of the test's own,
# simulate on COM2 and monitor on COM10 (a null-modem pair of ptys), and the
# stop request is Ctrl-C (SIGINT); natively simulate makes a pty and the
# request is SIGTERM.
# Usage: uplink_stop_test.sh TARVO_CLI WORK_DIR PYTHON [wine]
set -euo pipefail

cli="${1:?usage: uplink_stop_test.sh TARVO_CLI WORK_DIR PYTHON [wine]}"
work="${2:?usage: uplink_stop_test.sh TARVO_CLI WORK_DIR PYTHON [wine]}"
python="${3:-python3}"
wine="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
prefix="$work/wineprefix" # kept between runs: making one takes a while
rm -rf "$work/run" && mkdir -p "$work/run" && cd "$work/run"

cleanup() {
  tarvo_end_processes
  [[ -z "$wine" ]] || tarvo_wine_ports_cleanup "$prefix"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in *.err *.events; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

if [[ -n "$wine" ]]; then
  tarvo_wine_prefix_ensure "$prefix"
  tarvo_wine_ports_pair "$work/run" cable
  tarvo_wine_ports_map "$prefix" "COM2=$TARVO_PAIR_A" "COM10=$TARVO_PAIR_B"
  # shellcheck disable=SC2031  # set here for every Wine command below
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  launch=(wine "$cli")
  stop_signal=INT
else
  launch=("$cli")
  stop_signal=TERM
fi

# The uplink gives queued packets 2 s at the end; everything else ends at
# once. Before the stop was wired to every wait this took 12 to 20 s.
stop_bound_s=5

# server NAME ARGS...: the stand-in APRS-IS server; its port in $port.
server() {
  local name="$1"
  shift
  "$python" "$here/aprs_server.py" --port-file "$name.port" --record "$name.rec" --events "$name.events" "$@" \
    2>"$name.server.err" &
  pids+=("$!")
  await "$name: the server's port" test -s "$name.port"
  port=$(cat "$name.port")
}

log_complete() { # NAME: the log holds every line of the transcript
  [[ -s "$1.T" ]] && [[ "$(stat -c %s "$1.L" 2>/dev/null || echo 0)" -eq "$(($(stat -c %s "$1.T") + $(wc -l <"$1.T")))" ]]
}

# run NAME SIMULATE-ARGS -- MONITOR-ARGS...: a simulated receiver into
# monitor --ogn; returns once the simulator is done and the log complete.
run() {
  local name="$1" sim_args=()
  shift
  while [[ "$1" != -- ]]; do
    sim_args+=("$1")
    shift
  done
  shift
  local device sim
  if [[ -n "$wine" ]]; then
    "${launch[@]}" simulate --device COM2 "${sim_args[@]}" --transcript "$name.T" 2>"$name.sim.err" &
    pids+=("$!")
    sim=$!
    device=COM10
    # Until the simulator has set its port up (raw, no echo), Wine's pty may
    # echo the monitor's enable command back into the monitor's log.
    await "$name: the simulator ready" grep -q 'waiting for the enable command' "$name.sim.err"
  else
    "${launch[@]}" simulate "${sim_args[@]}" --transcript "$name.T" >"$name.path" 2>"$name.sim.err" &
    pids+=("$!")
    sim=$!
    await "$name: the simulator's pty" test -s "$name.path"
    device=$(head -n 1 "$name.path")
  fi
  "${launch[@]}" monitor --log "$name.L" --ogn TARVO1 --station 46.5,7.25,1200 --ogn-verbose --ogn-interval 0 \
    --aprs-server "127.0.0.1:$port" "$@" "$device" >"$name.out" 2>"$name.mon.err" &
  pids+=("$!")
  mon_pid=$!
  await -t 120 "$name: simulate to finish" process_ended "$sim"
  wait "$sim" || fail "$name: simulate failed"
  await "$name: the whole transcript in the log" log_complete "$name"
}

# stop NAME: the stop request; the monitor must end promptly and cleanly.
stop() {
  local name="$1" status=0 start
  start=$(date +%s%N)
  kill "-$stop_signal" "$mon_pid"
  await -t "$stop_bound_s" "$name: the monitor to end after SIG$stop_signal" process_ended "$mon_pid"
  echo "$name: the monitor ended $((($(date +%s%N) - start) / 1000000)) ms after SIG$stop_signal"
  wait "$mon_pid" || status=$?
  [[ "$status" -eq 0 ]] || fail "$name: monitor exited with $status"
  awk '{ printf "%s\r\n", $0 }' "$name.T" | cmp - "$name.L" || fail "$name: the log differs from what was sent"
}

# 1. A server that takes the login and then reads nothing: the uplink's
# writes fill the socket buffers and wait.
server deaf --keepalive 1 --plan deaf --receive-buffer 4096
run deaf --seed 5 --count 1500 --full-rate --
grep -q "^[0-9.]* 1 deaf" deaf.events || fail "deaf: the server never took the login"
stop deaf
# The final counts show that most packets never went out: the writes did wait.
grep -Eq 'frames:[0-9]+ sent:[0-9]+ .*connection:stopped' deaf.mon.err || fail "deaf: no final counts"
awk 'match($0, /frames:[0-9]+ sent:[0-9]+/) {
  split(substr($0, RSTART, RLENGTH), f, /[: ]/); frames = f[2]; sent = f[4] }
  END { if (!(frames > 0 && sent * 2 < frames)) { print "frames " frames ", sent " sent; exit 1 } }' deaf.mon.err ||
  fail "deaf: the server's buffers took everything; the stop was not tested against waiting writes"

# 2. A connect that hangs: the stop comes while it waits, long before its
# 15 s time-out.
server hang --backlog-full
grep -q "backlog full" hang.events || fail "hang: the backlog is not full"
run hang --seed 6 --count 100 --rate 200 --
await "hang: the uplink connecting" grep -q "connecting to 127.0.0.1:$port" hang.mon.err
stop hang
! grep -q "cannot connect" hang.mon.err || fail "hang: the stop waited for the connect to fail"

echo PASS
