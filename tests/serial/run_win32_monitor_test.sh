#!/usr/bin/env bash
# tarvo-cli.exe ports and monitor under Wine, in a prefix of its own whose COM2
# and COM10 are the two ends of a null-modem pair of ptys. The script plays
# the receiver on the pty behind COM2; the monitor uses COM10, which opens
# only through the \\.\ device path.
# Usage: run_win32_monitor_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_monitor_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_monitor_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.* "$work"/sent

cleanup() {
  tarvo_end_processes
  tarvo_wine_ports_cleanup "$prefix"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/run.err" ]] && cat "$work/run.err" >&2
  exit 1
}

size_is() { [[ -f "$1" && "$(wc -c <"$1")" -eq "$2" ]]; }
lines_in() { [[ -f "$1" && "$(wc -l <"$1")" -ge "$2" ]]; }

tarvo_wine_prefix_ensure "$prefix"
tarvo_wine_ports_pair "$work" cable
receiver="$TARVO_PAIR_A"
tarvo_wine_ports_map "$prefix" "COM2=$TARVO_PAIR_A" "COM10=$TARVO_PAIR_B"
# shellcheck disable=SC2031  # set here for every Wine command below
export WINEPREFIX="$prefix"

# ports: exactly the ports that open, ascending, LF line ends.
listed="$(wine "$cli" ports | od -An -c)"
expected="$(tarvo_wine_ports_openable "$prefix" | od -An -c)"
[[ "$listed" == "$expected" ]] || fail "ports listed:$listed, expected:$expected"

# A port that does not exist: the box's title and text, exit 2.
status=0
wine "$cli" monitor "$(tarvo_wine_ports_unmapped "$prefix")" >/dev/null 2>"$work/run.missing" || status=$?
[[ "$status" -eq 2 ]] || fail "monitor on a missing port exited with $status"
grep -q "Communication Port Not Found!" "$work/run.missing" || fail "missing port: $(cat "$work/run.missing")"
# ... and on the line after the box's text, Windows' own words with the number.
grep -qE "^System: .+ \(error 2\)"$'\r'"?$" "$work/run.missing" || fail "no system reason: $(cat "$work/run.missing")"

cat "$receiver" >"$work/sent" 2>/dev/null &
pids+=("$!")
wine "$cli" monitor --log "$work/run.log" COM10 >"$work/run.out" 2>"$work/run.err" &
monitor=$!
pids+=("$monitor")

await "the enable command" size_is "$work/sent" 8
[[ "$(od -An -tx1 <"$work/sent")" == "$(printf '#DGP 1\n\r' | od -An -tx1)" ]] || fail "enable command"

frame='#FNF 1,2B5,1,0,1,B,0A1B2C3D4E5F60718293A4'
printf '%s\n#A\0B\r\n%s\n' "$frame" "$frame" >"$receiver"
await "three logged lines" lines_in "$work/run.log" 3

kill -INT "$monitor" # Wine passes it on as Ctrl-C
status=0
wait "$monitor" || status=$?
[[ "$status" -eq 0 ]] || fail "monitor stopped by Ctrl-C exited with $status"

expected_log="$(printf '%s\r\n#A\0B\r\r\n%s\r\n' "$frame" "$frame" | od -An -tx1)"
[[ "$(od -An -tx1 <"$work/run.log")" == "$expected_log" ]] || fail "log: $(od -An -c <"$work/run.log")"
[[ "$(grep -c '^Tracking from' "$work/run.out")" -eq 2 ]] || fail "display lines: $(cat "$work/run.out")"
echo "tarvo-cli.exe: ports, missing port, enable command, log, display and Ctrl-C fine"
