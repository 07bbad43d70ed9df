#!/usr/bin/env bash
# tarvo-cli monitor against a receiver played by this script through a socat
# null-modem pair: enable command, logging and decoding, a receiver that is
# unplugged and plugged in again in the middle of a line, a second monitor
# refused while the first holds the port, and stopping by SIGINT and SIGTERM.
# Usage: monitor_reconnect_test.sh TARVO_CLI WORK_DIR
set -euo pipefail

cli="${1:?usage: monitor_reconnect_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: monitor_reconnect_test.sh TARVO_CLI WORK_DIR}"
rm -rf "$work"
mkdir -p "$work"
port="$work/receiver"
far="$work/far"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../scripts/lib/processes.sh"
cleanup() {
  tarvo_end_processes
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do
    [[ -f "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}


cable_pid=""
capture_pid=""
# Plugs the receiver in: a fresh pty pair, and a reader that keeps what the
# monitor sends in $1.
plug_in() {
  rm -f "$port" "$far"
  socat pty,raw,echo=0,link="$port" pty,raw,echo=0,link="$far" </dev/null >/dev/null 2>&1 &
  cable_pid=$!
  pids+=("$cable_pid")
  await "the pty pair" test -L "$port" -a -L "$far"
  cat "$far" >"$1" 2>/dev/null &
  capture_pid=$!
  pids+=("$capture_pid")
}

unplug() {
  kill "$cable_pid"
  wait "$cable_pid" 2>/dev/null || true
  kill "$capture_pid" 2>/dev/null || true
  wait "$capture_pid" 2>/dev/null || true
}

size_is() { [[ -f "$1" && "$(wc -c <"$1")" -eq "$2" ]]; }
lines_in() { [[ -f "$1" && "$(wc -l <"$1")" -ge "$2" ]]; }
has() { grep -q -- "$2" "$1"; }
# shellcheck disable=SC2059  # the escapes in the argument (\r, \n) are meant
send() { printf "$1" >"$far"; }

enable_bytes="$(printf '#DGP 1\n\r' | od -An -tx1)"
frame='#FNF 1,2B5,1,0,1,B,0A1B2C3D4E5F60718293A4'

# --- one monitor through an unplugged receiver, stopped by SIGINT
plug_in "$work/sent1"
"$cli" monitor --log "$work/run.log" "$port" >"$work/run.out" 2>"$work/run.err" &
monitor=$!
pids+=("$monitor")

await "the enable command" size_is "$work/sent1" 8
[[ "$(od -An -tx1 <"$work/sent1")" == "$enable_bytes" ]] || fail "enable command: $(od -An -tx1 <"$work/sent1")"

# Bytes before a "#" are no line; the LF after them is a line of its own.
send "$frame\nnot a frame\r\n#DGP OK\n#FNF 1,2B5,1,0,1,B,0A1B2C"
await "three logged lines" lines_in "$work/run.log" 3

unplug
await "the report of the unplugged receiver" has "$work/run.err" "gone"
sleep 1.5 # a few reopen attempts that fail

plug_in "$work/sent2"
await "the report of the receiver back" has "$work/run.err" "back"
await "the enable command again" size_is "$work/sent2" 8
[[ "$(od -An -tx1 <"$work/sent2")" == "$enable_bytes" ]] || fail "enable command after reopening"

send "3D4E5F60718293A4\n$frame\n"
await "five logged lines" lines_in "$work/run.log" 5

kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
[[ "$status" -eq 0 ]] || fail "monitor stopped by SIGINT exited with $status"

expected_log="$(printf '%s\r\n\r\n#DGP OK\r\n%s\r\n%s\r\n' "$frame" "$frame" "$frame" | od -An -tx1)"
[[ "$(od -An -tx1 <"$work/run.log")" == "$expected_log" ]] || fail "log: $(od -An -c <"$work/run.log")"
[[ "$(grep -c '^Tracking from' "$work/run.out")" -eq 3 ]] || fail "display lines: $(cat "$work/run.out")"
[[ "$(grep -c 'gone' "$work/run.err")" -eq 1 ]] || fail "the unplugged receiver is to be reported once"
[[ "$(grep -c 'back' "$work/run.err")" -eq 1 ]] || fail "the receiver back is to be reported once"
unplug

# --- the port held: a second monitor is refused; SIGTERM stops the first
plug_in "$work/sent3"
"$cli" monitor --log "$work/first.log" "$port" >"$work/first.out" 2>"$work/first.err" &
monitor=$!
pids+=("$monitor")
await "the enable command" size_is "$work/sent3" 8

status=0
"$cli" monitor --log "$work/second.log" "$port" >"$work/second.out" 2>"$work/second.err" || status=$?
[[ "$status" -eq 2 ]] || fail "second monitor exited with $status, not 2"
has "$work/second.err" "Access Denied!" || fail "second monitor: $(cat "$work/second.err")"

kill -TERM "$monitor"
status=0
wait "$monitor" || status=$?
[[ "$status" -eq 0 ]] || fail "monitor stopped by SIGTERM exited with $status"

# Released: the port opens again.
status=0
timeout --preserve-status -s INT 1 "$cli" monitor --log "$work/third.log" "$port" >/dev/null 2>"$work/third.err" || status=$?
[[ "$status" -eq 0 ]] || fail "the port did not open again after SIGTERM (exit $status)"

echo "monitor: enable command, log, display, unplug and replug, exclusive use, SIGINT and SIGTERM all fine"
