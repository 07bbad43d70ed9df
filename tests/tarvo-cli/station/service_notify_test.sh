#!/usr/bin/env bash
# monitor under a service manager (Type=notify, WatchdogSec): READY=1 once
# the port is open, WATCHDOG=1 at half the watchdog time while the receive
# loop runs, none while it is stopped, STOPPING=1 at the end; without a port
# no READY=1. The manager's socket is a unix datagram socket of the test's.
#
# usage: service_notify_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: service_notify_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: service_notify_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../../scripts/lib/processes.sh
source "$here/../../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err notes)

tarvo_start python3 "$here/notify_socket.py" "$work/notify" notes
await "the notification socket" test -S "$work/notify"

count() { grep -c "^$1\$" notes || true; }
at_least() { (($(count "$1") >= $2)); }

# No port: no READY=1, whatever else.
NOTIFY_SOCKET=$work/notify "$cli" monitor --log none.log /dev/tarvo-no-such-port 2>none.err \
  && fail "monitor without a port succeeded"
[[ "$(count READY=1)" == 0 ]] || fail "READY=1 without a port"

start_simulator "$cli" sim.T --seed 3 --rate 50 2>sim.err
# 400 ms of watchdog time: a sign of life every 200 ms.
NOTIFY_SOCKET=$work/notify WATCHDOG_USEC=400000 tarvo_start "$cli" monitor --log mon.log "$sim_pty" \
  >mon.out 2>mon.err
mon=$tarvo_pid
await "READY=1" at_least READY=1 1
await "three WATCHDOG=1" at_least WATCHDOG=1 3
# READY=1 comes once, before the first sign of life, with the port open.
[[ "$(grep -m1 -E '^(READY|WATCHDOG)=1$' notes)" == READY=1 ]] || fail "WATCHDOG=1 before READY=1"
[[ -s mon.log ]] || await "the first line logged" test -s mon.log

# A loop that was held up goes on telling systemd it lives once it runs
# again. (While stopped it sends nothing: SIGSTOP halts every thread, so
# that needs no watching.)
kill -STOP "$mon"
stopped=$(count WATCHDOG=1)
kill -CONT "$mon"
await "WATCHDOG=1 again" at_least WATCHDOG=1 $((stopped + 2))

tarvo_stop "$mon" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
await "STOPPING=1" at_least STOPPING=1 1
[[ "$(count READY=1)" == 1 ]] || fail "READY=1 more than once"
tarvo_stop "$sim_pid" "simulate"
echo PASS
