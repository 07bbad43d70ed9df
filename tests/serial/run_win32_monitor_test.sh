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
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.* "$work"/sent

tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.err")

tarvo_wine_ports_cable "$prefix" "$work" COM2 COM10
receiver="$TARVO_PAIR_A"

# ports: exactly the ports that open, ascending, LF line ends.
listed="$(wine "$cli" ports | od -An -c)"
expected="$(tarvo_wine_ports_openable "$prefix" | od -An -c)"
[[ "$listed" == "$expected" ]] || fail "ports listed:$listed, expected:$expected"

# A port that does not exist: the box's title and text, exit 1.
status=0
wine "$cli" monitor "$(tarvo_wine_ports_unmapped "$prefix")" >/dev/null 2>"$work/run.missing" || status=$?
[[ "$status" -eq 1 ]] || fail "monitor on a missing port exited with $status"
grep -q "Communication Port Not Found!" "$work/run.missing" || fail "missing port: $(cat "$work/run.missing")"
# ... and on the line after the box's text, Windows' own words with the number.
grep -qE "^System: .+ \(error 2\)"$'\r'"?$" "$work/run.missing" || fail "no system reason: $(cat "$work/run.missing")"

tarvo_start cat "$receiver" >"$work/sent" 2>/dev/null
tarvo_start wine "$cli" monitor --log "$work/run.log" COM10 >"$work/run.out" 2>"$work/run.err"
monitor=$tarvo_pid

await "the enable command" file_size_is "$work/sent" 8
[[ "$(od -An -tx1 <"$work/sent")" == "$(printf '#DGP 1\n\r' | od -An -tx1)" ]] || fail "enable command"

frame='#FNF 1,2B5,1,0,1,B,0A1B2C3D4E5F60718293A4'
printf '%s\n#A\0B\r\n%s\n' "$frame" "$frame" >"$receiver"
await "three logged lines" file_lines_at_least "$work/run.log" 3

tarvo_stop -INT "$monitor" "the monitor, on Ctrl-C," # Wine passes it on as Ctrl-C
[[ "$tarvo_status" -eq 0 ]] || fail "monitor stopped by Ctrl-C exited with $tarvo_status"

expected_log="$(printf '%s\r\n#A\0B\r\r\n%s\r\n' "$frame" "$frame" | od -An -tx1)"
[[ "$(od -An -tx1 <"$work/run.log")" == "$expected_log" ]] || fail "log: $(od -An -c <"$work/run.log")"
[[ "$(grep -c '^Tracking from' "$work/run.out")" -eq 2 ]] || fail "display lines: $(cat "$work/run.out")"
echo "tarvo-cli.exe: ports, missing port, enable command, log, display and Ctrl-C fine"
