#!/usr/bin/env bash
# End to end, as a user would: tarvo.exe under Wine on a virtual display, the
# simulated receiver (tarvo-cli simulate) on the pseudo-terminal behind COM1,
# the real buttons clicked with xdotool. Checks that the log beside the
# executable holds exactly the lines the receiver sent, that the traffic list
# holds exactly what tarvo-cli decodes from them, that Delete logging empties
# the list only, and that the program ends with exit code 0 after Close. Leaves a screenshot, the log, the list and the
# bytes sent in OUTPUT_DIR.
#
# Usage: run-e2e-test.sh TARVO.exe WINDOW_PROBE.exe OUTPUT_DIR [TARVO_CLI]
# TARVO_CLI is a native tarvo-cli (default: $TARVO_CLI, else one built here).
set -euo pipefail

tarvo_exe="$(readlink -f "$1")"
probe_exe="$(readlink -f "$2")"
out="$3"
cli="${4:-${TARVO_CLI:-}}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(dirname "$probe_exe")/e2e-session"
tarvo_ui_work="$work"
export TARVO_WINDOW_PROBE="$probe_exe"

# shellcheck source=session.sh
source "$here/session.sh"
tarvo_logs=("$out/simulator.err")
on_fail() {
  if [[ -n "${DISPLAY:-}" ]]; then
    import -display "$DISPLAY" -window root "$out/failure.png" 2>/dev/null || true
    echo "e2e: screenshot at $out/failure.png"
  fi
}

# The simulator runs on Linux, so the cross build needs a native tarvo-cli.
if [[ -z "$cli" || ! -x "$cli" ]]; then
  echo "e2e: building a native tarvo-cli in $work/native" >&2
  cmake -S "$repo_root" -B "$work/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/native" -j2 --target tarvo-cli >/dev/null
  cli="$work/native/apps/tarvo-cli/tarvo-cli"
fi

rm -rf "$out" "$work/app"
mkdir -p "$out" "$work/app"
# A copy in a folder of its own: the log appears beside it.
cp "$tarvo_exe" "$work/app/tarvo.exe"
log="$work/app/tarvo.log"

# The prefix sits where scripts/test looks for prefixes to end.
tarvo_ui_prefix "$(dirname "$probe_exe")/wine-e2e"
tarvo_ui_display

start_simulator "$cli" "$out/sent.bin" --seed 7 --rate 20 2>"$out/simulator.err"
simulator_pid=$sim_pid
tarvo_wine_ports_map "$WINEPREFIX" "COM1=$sim_pty"

probe() { tarvo_window_probe "$@"; }
click() { tarvo_window_click "$@"; }

tarvo_start wine "$work/app/tarvo.exe"
tarvo_exe_pid=$tarvo_pid
tarvo_window_wait 60 || fail "the Tarvo window did not appear"

ports="$(probe ports)"
echo "e2e: port list: ${ports//$'\n'/ }"
[[ "$(head -n 1 <<<"$ports")" == "*COM1" ]] || fail "COM1 is not the first, selected port: $ports"

click 4001 # Start logging
await -t 60 "the button to read Stop logging after the click" tarvo_window_button_reads "Stop logging"
# Traffic flows: a hundred lines logged, and the list shows frames.
await -t 60 "a hundred lines in the log" file_lines_at_least "$log" 100
list_has_entries() { [[ -n "$(probe traffic)" ]]; }
await -t 60 "entries in the traffic list" list_has_entries
import -display "$DISPLAY" -window root "$out/tarvo.png"

click 4001 # Stop logging
await -t 60 "the button to read Start logging after the second click" tarvo_window_button_reads "Start logging"
# The simulator writes its transcript out when it ends.
tarvo_stop "$simulator_pid" "the simulator"
((tarvo_status == 0)) || fail "the simulator failed with $tarvo_status"
cp "$log" "$out/tarvo.log"
probe traffic >"$out/traffic.txt"

# The log: the receiver's lines in order, each LF written as CR LF, as many
# as arrived before the stop.
tr -d '\r' <"$out/tarvo.log" >"$work/log.lf"
lines=$(wc -l <"$work/log.lf")
((lines >= 20)) || fail "only $lines lines in the log"
[[ "$(grep -c $'\r$' "$out/tarvo.log")" == "$lines" ]] || fail "not every log line ends in CR LF"
head -c "$(stat -c %s "$work/log.lf")" "$out/sent.bin" | cmp -s - "$work/log.lf" ||
  fail "the log is not the start of what the receiver sent (see $out/sent.bin, $out/tarvo.log)"
# The list: exactly what the decoder makes of those lines.
"$cli" decode --bytes "$work/log.lf" >"$out/expected-traffic.txt"
cmp -s "$out/expected-traffic.txt" "$out/traffic.txt" ||
  fail "the traffic list differs from the decoded log: $(diff "$out/expected-traffic.txt" "$out/traffic.txt" | head -5)"

click 4002 # Delete logging: the list empties, the log stays
list_is_empty() { [[ -z "$(probe traffic)" ]]; }
await -t 60 "Delete logging to empty the list" list_is_empty
cmp -s "$log" "$out/tarvo.log" || fail "Delete logging changed the log"

click 2 # Close
tarvo_wait -t 60 "$tarvo_exe_pid" "tarvo.exe, after Close,"
((tarvo_status == 0)) || fail "tarvo.exe ended with exit code $tarvo_status"

echo "e2e: passed: $lines lines logged, $(wc -l <"$out/traffic.txt") in the traffic list; screenshot $out/tarvo.png"
