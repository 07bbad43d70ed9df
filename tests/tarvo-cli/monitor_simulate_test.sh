#!/usr/bin/env bash
# tarvo-cli monitor against tarvo-cli simulate, end to end on a
# pseudo-terminal: the log holds exactly what the simulator sent (each LF as
# CR LF), and standard output shows every frame that decode shows for the
# simulator's transcript; with damaged input, the log and the output are
# those that decode gives for the bytes sent; a monitor killed by SIGKILL
# leaves the simulator's port free for the next.
#
# usage: monitor_simulate_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: monitor_simulate_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: monitor_simulate_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err)

# run NAME SIMULATE-OPTIONS...: one simulator and one monitor connected to
# it; the monitor is stopped once its log holds all that decode logs of the
# bytes sent.
run() {
  local name="$1"
  shift
  start_simulator "$cli" "$name.T" "$@" 2>sim.err
  tarvo_start "$cli" monitor --log "$name.L" "$sim_pty" >"$name.out" 2>mon.err
  local mon=$tarvo_pid

  tarvo_wait -t 120 "$sim_pid" "$name: simulate"
  ((tarvo_status == 0)) || fail "$name: simulate exited with $tarvo_status"
  # The transcript is whole once the simulator has ended.
  "$cli" decode --raw --log "$name.expected-log" "$name.T" >"$name.expected" || fail "$name: decode failed"
  await "$name: the monitor's log to reach the size of decode's" \
    file_size_is "$name.L" "$(wc -c <"$name.expected-log")"
  tarvo_stop "$mon" "$name: monitor, on SIGTERM,"
  ((tarvo_status == 0)) || fail "$name: monitor exited with $tarvo_status"

  cmp "$name.expected" "$name.out" || fail "$name: monitor's output differs from decode's"
  cmp "$name.expected-log" "$name.L" || fail "$name: monitor's log differs from decode's"
}

# The log holds exactly the lines sent, each LF as CR LF.
same_lines() {
  crlf_copy "$1.T" "$1.T.crlf"
  cmp "$1.T.crlf" "$1.L" || fail "$1: the log differs from what was sent"
}

run default --seed 1 --count 200
same_lines default
[[ "$(grep -c '^#FNF ' default.T)" -eq 200 ]] || fail "default: not 200 frame lines sent"
[[ "$(head -n 1 default.T)" == "#DGR OK" ]] || fail "default: no answer to the enable command first"
# Every line of the default traffic begins with '#', so none is lost to the
# receiver's synchronisation, and most of them are shown.
if grep -v '^#' default.T >/dev/null; then fail "default: a line without '#'"; fi
[[ "$(wc -l <default.expected)" -ge 150 ]] || fail "default: too few display lines"

run fullrate --seed 7 --count 2000 --full-rate
same_lines fullrate
[[ "$(grep -c '^#FNF ' fullrate.T)" -eq 2000 ]] || fail "fullrate: not 2000 frame lines sent"

# Damaged input: the live pipeline still agrees with decoding the bytes sent.
run noise --seed 5 --count 1500 --noise --full-rate
[[ "$(wc -l <noise.expected)" -ge 1000 ]] || fail "noise: too few display lines"

# SIGTERM ends an endless simulation cleanly, the transcript written out.
start_simulator "$cli" stop.T --seed 2 2>sim.err
tarvo_start "$cli" monitor --log stop.L "$sim_pty" >stop.out 2>mon.err
# The answers to the enable and version commands come first, then frames.
frames_logged() { [[ -f "$1" && "$(grep -c '^#FNF ' "$1")" -ge "$2" ]]; }
await "stop: five frames logged" frames_logged stop.L 5
tarvo_stop "$sim_pid" "stop: simulate, on SIGTERM,"
((tarvo_status == 0)) || fail "stop: simulate exited with $tarvo_status"
[[ "$(head -n 1 stop.T)" == "#DGR OK" ]] || fail "stop: transcript lacks the answer"
[[ "$(grep -c '^#FNF ' stop.T)" -ge 5 ]] || fail "stop: too little traffic before the stop"

# A monitor killed by SIGKILL (a crash, a watchdog's kill) never closes its
# port, and the simulator keeps the pseudo-terminal: a new monitor still
# opens it. As an ordinary user, as a station runs: root opens a port that is
# marked for exclusive use all the same. (Root's copy of the program sits
# where nobody can reach it: /root is closed to others.)
as_user=()
crash="$work/crash"
if ((EUID == 0)); then
  crash="$(mktemp -d)"
  tarvo_at_exit rm -rf "$crash"
  chmod 755 "$crash"
  cp "$cli" "$crash/tarvo-cli"
  cli="$crash/tarvo-cli"
  mkdir -m 777 "$crash/run"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  mkdir -p "$crash/run"
fi
tarvo_start "${as_user[@]}" "$cli" simulate --seed 3 --transcript "$crash/run/crash.T" >crash.path 2>sim.err
crash_sim=$tarvo_pid
await "crash: simulate to print its pseudo-terminal" file_size_at_least crash.path 1
crash_pty="$(head -n 1 crash.path)"
tarvo_start "${as_user[@]}" "$cli" monitor --log "$crash/run/first.L" "$crash_pty" >/dev/null 2>mon.err
await "crash: frames at the first monitor" frames_logged "$crash/run/first.L" 3
tarvo_stop -KILL "$tarvo_pid" "crash: the first monitor, on SIGKILL,"
tarvo_start "${as_user[@]}" "$cli" monitor --log "$crash/run/second.L" "$crash_pty" >/dev/null 2>mon.err
crash_mon=$tarvo_pid
await "crash: frames at a new monitor" frames_logged "$crash/run/second.L" 3
tarvo_stop "$crash_mon" "crash: the new monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "crash: the new monitor exited with $tarvo_status"
tarvo_stop "$crash_sim" "crash: simulate, on SIGTERM,"

echo "PASS"
