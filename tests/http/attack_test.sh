#!/usr/bin/env bash
# tarvo-cli monitor with the live map, attacked from this machine while a
# simulated receiver sends: the log always ends up exactly what was sent,
# and a visitor's page loads are answered.
#   idle     a flood of connections that never send anything, each one
#            opened again as soon as the server closes it; the monitor runs
#            with 256 open files, and its sockets stay below a quarter of that
#   streams  40 stream clients that never read; --http localhost:PORT and
#            --http-host; the host check (421) on the way
#   failing  no attack: the log cannot be opened for a while (no descriptor
#            left, through prlimit; the map's accept backs off meanwhile),
#            then the journal cannot be written (a file-size limit, as a full
#            disk); both are told on standard error and caught up, nothing
#            is lost
# The attacker (attacker.py) connects to 127.0.0.1 only and is ended here.
# Usage: attack_test.sh TARVO_CLI WORK_DIR
set -euo pipefail

cli="$(readlink -f "${1:?usage: attack_test.sh TARVO_CLI WORK_DIR}")"
work="${2:?usage: attack_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
trap tarvo_end_processes EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in *.err; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

# start NAME MONITOR-ARGS...: a simulator sending 100 frame lines a second
# and a monitor with 256 open files on it; their process ids in $sim and
# $mon, the map's port (if any) in $port. The simulator runs until the
# monitor has stopped (a pseudo-terminal given up may be some other
# program's a moment later).
start() {
  local name="$1"
  shift
  "$cli" simulate --seed 3 --rate 100 --transcript "$name.T" >"$name.path" 2>"$name.sim.err" &
  sim=$!
  pids+=("$sim")
  await "$name: the simulator's pty" test -s "$name.path"
  (
    ulimit -n 256
    exec "$cli" monitor --log "$name.L" "$@" "$(head -n 1 "$name.path")" >"$name.out" 2>"$name.err"
  ) &
  mon=$!
  pids+=("$mon")
  port=""
  if [[ " $* " == *" --http "* ]]; then
    await "$name: the map's address" grep -qs 'live map at http' "$name.err"
    port=$(grep -o 'http://[^ ]*' "$name.err" | head -n 1 | sed 's|.*:\([0-9]*\)/$|\1|')
  fi
}

# attack MODE COUNT: the attacker, once its first COUNT connections are made.
attack() {
  (
    ulimit -n 4096 2>/dev/null || true
    exec python3 "$here/attacker.py" "$1" "$port" "$2" >"attacker-$1.out" 2>"attacker-$1.err"
  ) &
  attacker=$!
  pids+=("$attacker")
  await "the attacker" grep -q ready "attacker-$1.out"
}

# status PATH [HOST]: the status code of a GET from a visitor.
status() {
  python3 -c '
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
c.putrequest("GET", sys.argv[2], skip_host=True)
c.putheader("Host", sys.argv[3])
c.endheaders()
print(c.getresponse().status)' "$port" "$1" "${2:-127.0.0.1:$port}" 2>/dev/null || echo none
}

# The monitor's open descriptors.
descriptors() {
  find "/proc/$mon/fd" -mindepth 1 2>/dev/null | wc -l
}

lines_in() {
  if [[ -e "$1" ]]; then tr -cd '\n' <"$1" | wc -c; else echo 0; fi
}

# finish NAME: the monitor is stopped, then the simulator; the log must be
# exactly the lines sent up to the monitor's stop, each LF as CR LF, and the
# transcript's lines up to there are kept in NAME.sent.
finish() {
  local name="$1" code=0
  kill -TERM "$mon"
  wait "$mon" || code=$?
  [[ "$code" == 0 ]] || fail "$name: the monitor ended with $code"
  kill -TERM "$sim"
  wait "$sim" || fail "$name: simulate failed"
  local lines
  lines=$(lines_in "$name.L")
  head -n "$lines" "$name.T" >"$name.sent"
  awk '{ printf "%s\r\n", $0 }' "$name.sent" | cmp -s - "$name.L" || fail "$name: the log is not what was sent"
}

# grew FILE LINES: FILE holds at least LINES lines.
grew() { [[ "$(lines_in "$1")" -ge "$2" ]]; }

# --- idle: connections that never send ----------------------------------------
start idle --http 127.0.0.1:0
attack idle 1000
for _ in 1 2 3 4 5; do
  [[ "$(status /)" == 200 ]] || fail "idle: a page load was not answered 200"
  fds=$(descriptors)
  ((fds <= 64)) || fail "idle: the monitor holds $fds descriptors (limit 256)"
done
await "idle: lines logged under attack" grew idle.L 600
finish idle
grep -qi 'open files\|cannot write' idle.err && fail "idle: a write failed"
kill -TERM "$attacker"
wait "$attacker" || true

# --- streams: clients that never read -----------------------------------------
start streams --http localhost:0 --http-host station.example
attack streams 40
[[ "$(status /)" == 200 ]] || fail "streams: the page was not answered 200"
[[ "$(status /app.js "localhost:$port")" == 200 ]] || fail "streams: localhost was not answered"
[[ "$(status /api/snapshot "station.example:$port")" == 200 ]] || fail "streams: --http-host's name was not answered"
[[ "$(status /api/snapshot "rebound.example:$port")" == 421 ]] || fail "streams: a foreign host was answered"
# Once the attacker's requests are all taken, its streams fill their share.
stream_refused() { [[ "$(status /api/stream)" == 503 ]]; }
await "streams: stream requests refused beyond their share" stream_refused
[[ "$(status /)" == 200 ]] || fail "streams: the page was not answered 200 with the streams full"
await "streams: lines logged under attack" grew streams.L 600
finish streams
kill -TERM "$attacker"
wait "$attacker" || true

# --- failing: the log, then the journal, cannot be written for a while --------
# With the map: its address on standard error at the start has UBSan (the
# sanitizer build) check std::cerr's type once while it can; the check opens
# a pipe the first time it meets a type, which fails with no descriptor free.
start failing --journal failing.jsonl --http 127.0.0.1:0
await "failing: the first lines" grew failing.L 20
# No descriptor left: every open fails, those held go on working.
soft_files=$(prlimit --pid "$mon" --nofile --noheadings -o SOFT)
prlimit --pid "$mon" --nofile=3:
await "failing: the log's failure told" grep -q "cannot write log 'failing.L'" failing.err
await "failing: the journal going on meanwhile" grew failing.jsonl $(($(lines_in failing.jsonl) + 30))
prlimit --pid "$mon" --nofile="$soft_files":
await "failing: the log written again" grep -q "log 'failing.L' written again" failing.err
# The journal at its size limit: its writes fail as on a full disk.
soft_size=$(prlimit --pid "$mon" --fsize --noheadings -o SOFT)
prlimit --pid "$mon" --fsize="$(stat -c %s failing.jsonl):"
await "failing: the journal's failure told" grep -q "cannot write journal 'failing.jsonl'" failing.err
await "failing: the log going on meanwhile" grew failing.L $(($(lines_in failing.L) + 30))
prlimit --pid "$mon" --fsize="$soft_size":
await "failing: the journal written again" grep -q "journal 'failing.jsonl' written again" failing.err
finish failing
python3 "$here/../tarvo-cli/check_journal.py" --times failing.jsonl failing.sent || fail "failing: the journal"
grep -q "could not be written" failing.err && fail "failing: lines reported lost"

echo PASS
