#!/usr/bin/env bash
# tarvo-cli monitor against a receiver played by this script through a socat
# null-modem pair: enable command, logging and decoding, a receiver that is
# unplugged and plugged in again in the middle of a line, a second monitor
# refused while the first holds the port, and stopping by SIGINT and SIGTERM.
# In a cross build tarvo-cli runs through the build's EMULATOR.
# Usage: monitor_reconnect_test.sh TARVO_CLI WORK_DIR [EMULATOR]
set -euo pipefail

cli="${1:?usage: monitor_reconnect_test.sh TARVO_CLI WORK_DIR [EMULATOR]}"
work="${2:?usage: monitor_reconnect_test.sh TARVO_CLI WORK_DIR [EMULATOR]}"
runner=()
[[ -z "${3:-}" ]] || runner=("$3")
rm -rf "$work"
mkdir -p "$work"
port="$work/receiver"
far="$work/far"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
tarvo_logs=("$work/run.err" "$work/first.err" "$work/second.err" "$work/third.err")

cable_pid=""
capture_pid=""
# Plugs the receiver in: a fresh pty pair, and a reader that keeps what the
# monitor sends in $1.
plug_in() {
  rm -f "$port" "$far"
  tarvo_start socat pty,raw,echo=0,link="$port" pty,raw,echo=0,link="$far" </dev/null >/dev/null 2>&1
  cable_pid=$tarvo_pid
  await "the pty pair" test -L "$port" -a -L "$far"
  tarvo_start cat "$far" >"$1" 2>/dev/null
  capture_pid=$tarvo_pid
}

unplug() {
  tarvo_stop "$cable_pid" "the pty pair"
  tarvo_stop "$capture_pid" "the capture"
}

# One attempt to reopen the port that fails, seen from outside: where the
# port was stands a FIFO, which opens but is no terminal; opening its other
# end for writing returns once the monitor has opened it.
# shellcheck disable=SC2016  # $1 is the inner shell's
failed_reopen() { timeout 5 bash -c ': >"$1"' _ "$port"; }

# Nothing waits in the port for the monitor to read: unplugging throws away
# what it has not read yet. (FIONREAD through a descriptor of our own.)
port_drained() {
  perl -e 'sysopen(my $f, $ARGV[0], 0x900) or exit 2; my $n = pack("i", 0);
    ioctl($f, 0x541B, $n) or exit 2; exit(unpack("i", $n) == 0 ? 0 : 1)' "$port"
}

# shellcheck disable=SC2059  # the escapes in the argument (\r, \n) are meant
send() { printf "$1" >"$far"; }

enable_bytes="$(printf '#DGP 1\n\r' | od -An -tx1)"
frame='#FNF 1,2B5,1,0,1,B,0A1B2C3D4E5F60718293A4'

# --- one monitor through an unplugged receiver, stopped by SIGINT
plug_in "$work/sent1"
tarvo_start "${runner[@]}" "$cli" monitor --log "$work/run.log" "$port" >"$work/run.out" 2>"$work/run.err"
monitor=$tarvo_pid

await "the enable command" file_size_is "$work/sent1" 8
[[ "$(od -An -tx1 <"$work/sent1")" == "$enable_bytes" ]] || fail "enable command: $(od -An -tx1 <"$work/sent1")"

# Bytes before a "#" are no line; the LF after them is a line of its own.
send "$frame\nnot a frame\r\n#DGP OK\n#FNF 1,2B5,1,0,1,B,0A1B2C"
await "three logged lines" file_lines_at_least "$work/run.log" 3
await "the monitor to read the unfinished line" port_drained

unplug
await "the report of the unplugged receiver" file_has "$work/run.err" "gone"
rm -f "$port"
mkfifo "$port"
for attempt in 1 2; do
  await "failed attempt $attempt to reopen the port" failed_reopen
done

plug_in "$work/sent2"
await "the report of the receiver back" file_has "$work/run.err" "back"
await "the enable command again" file_size_is "$work/sent2" 8
[[ "$(od -An -tx1 <"$work/sent2")" == "$enable_bytes" ]] || fail "enable command after reopening"

send "3D4E5F60718293A4\n$frame\n"
await "five logged lines" file_lines_at_least "$work/run.log" 5

tarvo_stop -INT "$monitor" "the monitor, on SIGINT,"
[[ "$tarvo_status" -eq 0 ]] || fail "monitor stopped by SIGINT exited with $tarvo_status"

expected_log="$(printf '%s\r\n\r\n#DGP OK\r\n%s\r\n%s\r\n' "$frame" "$frame" "$frame" | od -An -tx1)"
[[ "$(od -An -tx1 <"$work/run.log")" == "$expected_log" ]] || fail "log: $(od -An -c <"$work/run.log")"
[[ "$(grep -c '^Tracking from' "$work/run.out")" -eq 3 ]] || fail "display lines: $(cat "$work/run.out")"
[[ "$(grep -c 'gone' "$work/run.err")" -eq 1 ]] || fail "the unplugged receiver is to be reported once"
[[ "$(grep -c 'back' "$work/run.err")" -eq 1 ]] || fail "the receiver back is to be reported once"
unplug

# --- the port held: a second monitor is refused; SIGTERM stops the first
plug_in "$work/sent3"
tarvo_start "${runner[@]}" "$cli" monitor --log "$work/first.log" "$port" >"$work/first.out" 2>"$work/first.err"
monitor=$tarvo_pid
await "the enable command" file_size_is "$work/sent3" 8

status=0
"${runner[@]}" "$cli" monitor --log "$work/second.log" "$port" >"$work/second.out" 2>"$work/second.err" || status=$?
[[ "$status" -eq 1 ]] || fail "second monitor exited with $status, not 1"
file_has "$work/second.err" "^tarvo-cli: $port: in use by (process [0-9]+|another program)" || fail "second monitor: $(cat "$work/second.err")"

tarvo_stop "$monitor" "the monitor, on SIGTERM,"
[[ "$tarvo_status" -eq 0 ]] || fail "monitor stopped by SIGTERM exited with $tarvo_status"

# Released: the port opens again, and the enable command goes out.
tarvo_start "${runner[@]}" "$cli" monitor --log "$work/third.log" "$port" >/dev/null 2>"$work/third.err"
monitor=$tarvo_pid
await "the enable command from a third monitor" file_size_is "$work/sent3" 16
tarvo_stop -INT "$monitor" "the third monitor, on SIGINT,"
[[ "$tarvo_status" -eq 0 ]] || fail "the third monitor exited with $tarvo_status"

echo "monitor: enable command, log, display, unplug and replug, exclusive use, SIGINT and SIGTERM all fine"
