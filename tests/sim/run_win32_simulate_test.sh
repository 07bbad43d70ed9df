#!/usr/bin/env bash
# tarvo-cli.exe simulate and monitor under Wine, in a prefix of its own whose
# COM2 and COM10 are the two ends of a null-modem pair of ptys: the simulator
# sends on COM2, the monitor receives on COM10. The log holds exactly what the
# simulator sent, each LF as CR LF, and the monitor shows what decode shows
# for those bytes.
# Usage: run_win32_simulate_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_simulate_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_simulate_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.*

cleanup() {
  tarvo_end_processes
  tarvo_wine_ports_cleanup "$prefix"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work/run.sim-err" "$work/run.mon-err"; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

tarvo_wine_prefix_ensure "$prefix"
tarvo_wine_ports_pair "$work" cable
tarvo_wine_ports_map "$prefix" "COM2=$TARVO_PAIR_A" "COM10=$TARVO_PAIR_B"
# shellcheck disable=SC2031  # set here for every Wine command below
export WINEPREFIX="$prefix" WINEDEBUG=-all

# Without a pseudo-terminal to make, simulate says what to use instead.
status=0
wine "$cli" simulate --count 1 >/dev/null 2>"$work/run.no-pty" || status=$?
[[ "$status" -eq 2 ]] || fail "simulate without --device exited with $status"
grep -q -- "--device COMn" "$work/run.no-pty" || fail "no-pty message: $(cat "$work/run.no-pty")"

wine "$cli" simulate --device COM2 --seed 4 --count 300 --rate 100 --transcript "$work/run.T" \
  2>"$work/run.sim-err" &
simulator=$!
pids+=("$simulator")
wine "$cli" monitor --log "$work/run.L" COM10 >"$work/run.out" 2>"$work/run.mon-err" &
monitor=$!
pids+=("$monitor")

for ((tries = 0; tries < 1200; tries++)); do
  kill -0 "$simulator" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$simulator" || status=$?
[[ "$status" -eq 0 ]] || fail "simulate exited with $status"
# Let the monitor take its last ticks, then Ctrl-C (Wine passes SIGINT on).
sleep 1
kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
[[ "$status" -eq 0 ]] || fail "monitor exited with $status"

[[ "$(grep -c '^#FNF ' "$work/run.T")" -eq 300 ]] || fail "not 300 frame lines sent"
awk '{ printf "%s\r\n", $0 }' "$work/run.T" >"$work/run.T-crlf"
cmp "$work/run.T-crlf" "$work/run.L" || fail "the log differs from what was sent"
wine "$cli" decode --raw "$work/run.T" >"$work/run.expected" || fail "decode failed"
cmp "$work/run.expected" "$work/run.out" || fail "monitor's output differs from decode's"
[[ "$(wc -l <"$work/run.out")" -ge 250 ]] || fail "too few display lines"
echo PASS
