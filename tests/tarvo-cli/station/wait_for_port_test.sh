#!/usr/bin/env bash
# A receiver missing when the station starts, as the service runs it
# (--wait-for-port, under a service manager): said once, systemd told that
# it runs with the status "waiting for PORT"; a simulated receiver linked to
# that name later is taken and logged, and the status becomes "receiving
# from PORT". Without the option a missing port stops monitor at once (exit
# 2) in tarvo-cli's words. On the way: the start line, and `tarvo-cli
# status` reading the status file, without the map's server.
#
# usage: wait_for_port_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: wait_for_port_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: wait_for_port_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../../scripts/lib/processes.sh
source "$here/../../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err notes)

tarvo_start python3 "$here/notify_socket.py" "$work/notify" notes
await "the notification socket" test -S "$work/notify"
port=$work/ttyFANET

# Without the option: at once, in one line of its own words.
status=0
"$cli" monitor --log none.log "$port" 2>none.err || status=$?
((status == 1)) || fail "monitor without --wait-for-port exited with $status, not 1"
expected="tarvo-cli: $port: cannot open: No such file or directory; is the receiver plugged in?"
[[ "$(cat none.err)" == "$expected"* && "$(wc -l <none.err)" == 1 ]] || fail "missing port: $(cat none.err)"

NOTIFY_SOCKET=$work/notify tarvo_start "$cli" monitor --wait-for-port --status-file status.json \
  --station 45.9,6.2,1200 --log-dir logs --journal-dir journal "$port" >mon.out 2>mon.err
mon=$tarvo_pid
await "READY=1" file_has notes '^READY=1$'
await "the status waiting" file_has notes "^STATUS=waiting for $port\$"
await "the wait said" file_has mon.err "^tarvo-cli: $port: not there yet; waiting for the receiver"
start_line="tarvo-cli: monitor on $port (not there yet): log folder logs, journal folder journal, station at \
45.90000,6.20000, 1200 m, no map, no uplinks, status in status.json"
grep -qxF "$start_line" mon.err || fail "no start line: $(head -n 1 mon.err)"

# The status while waiting, without a map (the file written at the start
# is replaced within a second by one that knows the port).
waiting_status() {
  "$cli" status status.json >waiting.out \
    && grep -qx "receiver   $port: closed; gone 0 times, opened again after silence 0 times" waiting.out
}
await "tarvo-cli status saying the receiver is waited for" waiting_status

start_simulator "$cli" sim.T --seed 7 --count 100 --rate 200 2>sim.err
ln -s "$sim_pty" "$port"
await "the receiver taken" file_has mon.err "^tarvo-cli: $port: the receiver is there\$"
await "the status receiving" file_has notes "^STATUS=receiving from $port\$"
tarvo_wait -t 120 "$sim_pid" "simulate"
await_log_of sim.T logs/*.log
lines=$(wc -l <sim.T)
status_counts() { "$cli" status status.json >status.out && grep -q "^lines      $lines; records: " status.out; }
await "tarvo-cli status counting every line" status_counts
"$cli" status --json status.json >status.json.out
python3 - "$lines" <<'PY' || fail "status --json: $(cat status.json.out)"
import json, sys
s = json.load(open("status.json.out"))
assert s["lines"] == int(sys.argv[1]) and sum(s["records"].values()) == int(sys.argv[1]), s
assert s["input"]["name"].endswith("ttyFANET") and s["errors"] == {}, s
assert s["journal"]["file"].startswith("journal/"), s
PY
[[ "$(grep -c "not there yet; waiting" mon.err)" == 1 ]] || fail "the wait said more than once"

tarvo_stop "$mon" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
[[ ! -e status.json ]] || fail "the status file outlived the station"
status=0
"$cli" status status.json >gone.out 2>gone.err || status=$?
if ((status != 1)) || ! grep -q "cannot read status file 'status.json'" gone.err; then
  fail "status of a station gone: exit $status, $(cat gone.err)"
fi
echo PASS
