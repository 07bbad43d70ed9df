#!/usr/bin/env bash
# scripts/lib/processes.sh, the harness every process test stands on:
#   1. a test that times out says what it waited for, shows its logs, exits
#      1, and leaves none of its processes running (one that ignores TERM
#      included), while a process it did not start is left alone;
#   2. exit statuses come back, also when asked again;
#   3. a listening port is seen without connecting to it, and is gone once
#      its listener has ended.
# Usage: processes_test.sh WORK_DIR
set -euo pipefail

work="${1:?usage: processes_test.sh WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
harness="$here/../../scripts/lib/processes.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$harness"
rm -rf "$work" && mkdir -p "$work" && cd "$work"

# --- 1 --------------------------------------------------------------------------
# Not started by the test below: it must outlive it. (tail -f /dev/null:
# a process that runs until it is ended.)
tarvo_start tail -f /dev/null
bystander=$tarvo_pid
cat >failing.sh <<'SCRIPT'
set -euo pipefail
source "$1"
echo "the log's last words" >run.err
tarvo_logs=(run.err)
on_fail() { echo "and what on_fail adds"; }
tarvo_at_exit touch at-exit-ran
tarvo_start tail -f /dev/null
echo "$tarvo_pid" >started
tarvo_start bash -c 'trap "" TERM; exec tail -f /dev/null'
echo "$tarvo_pid" >>started
await -t 1 "a file that never comes" test -e never
echo "not reached" >reached
SCRIPT
status=0
bash failing.sh "$harness" >failing.out 2>failing.err || status=$?
((status == 1)) || fail "a timed-out test exited with $status, not 1"
for said in "FAIL: timed out after 1 s waiting for a file that never comes" "the log's last words" \
  "and what on_fail adds"; do
  grep -qF "$said" failing.err || fail "no \"$said\" in: $(cat failing.err)"
done
[[ ! -e reached ]] || fail "the test went on after the time-out"
[[ -e at-exit-ran ]] || fail "the command for the exit did not run"
[[ "$(wc -l <started)" -eq 2 ]] || fail "the test did not note its processes"
while read -r pid; do
  process_ended "$pid" || fail "process $pid of the failed test still runs"
done <started
process_ended "$bystander" && fail "a process the failed test did not start was ended"

# --- 2 --------------------------------------------------------------------------
tarvo_start bash -c 'exit 3'
tarvo_wait "$tarvo_pid" "a process that exits with 3"
((tarvo_status == 3)) || fail "status $tarvo_status, not 3"
tarvo_stop "$tarvo_pid" "the same process again"
((tarvo_status == 3)) || fail "status asked again: $tarvo_status, not 3"
tarvo_stop "$bystander" "the bystander"
((tarvo_status == 143)) || fail "a process ended by TERM: status $tarvo_status, not 143"

# --- 3 --------------------------------------------------------------------------
tarvo_start python3 -c '
import signal, socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
signal.pause()
' >port
listener=$tarvo_pid
await "the listener's port" file_size_at_least port 1
port=$(cat port)
tcp_listening "$port" || fail "port $port listens, but is not seen"
tarvo_stop "$listener" "the listener"
tcp_listening "$port" && fail "port $port is seen listening after its listener ended"
echo PASS
