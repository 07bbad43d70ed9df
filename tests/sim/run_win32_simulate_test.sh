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
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.*
tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.sim-err" "$work/run.mon-err")

tarvo_wine_ports_cable "$prefix" "$work" COM2 COM10

# Without a pseudo-terminal to make, simulate says what to use instead.
status=0
wine "$cli" simulate --count 1 >/dev/null 2>"$work/run.no-pty" || status=$?
[[ "$status" -eq 2 ]] || fail "simulate without --device exited with $status"
grep -q -- "--device COMn" "$work/run.no-pty" || fail "no-pty message: $(cat "$work/run.no-pty")"

tarvo_start wine "$cli" simulate --device COM2 --seed 4 --count 300 --rate 100 --transcript "$work/run.T" \
  2>"$work/run.sim-err"
simulator=$tarvo_pid
# The monitor's enable command must find the simulator's port set up (raw,
# no echo): until then Wine's pty may echo it back into the monitor's log.
await "simulate to wait for the enable command" file_has "$work/run.sim-err" 'waiting for the enable command'
tarvo_start wine "$cli" monitor --log "$work/run.L" COM10 >"$work/run.out" 2>"$work/run.mon-err"
monitor=$tarvo_pid

tarvo_wait -t 120 "$simulator" "simulate"
[[ "$tarvo_status" -eq 0 ]] || fail "simulate exited with $tarvo_status"
await_log_of "$work/run.T" "$work/run.L"
tarvo_stop -INT "$monitor" "the monitor, on Ctrl-C," # Wine passes SIGINT on as Ctrl-C
[[ "$tarvo_status" -eq 0 ]] || fail "monitor exited with $tarvo_status"

[[ "$(grep -c '^#FNF ' "$work/run.T")" -eq 300 ]] || fail "not 300 frame lines sent"
wine "$cli" decode --raw "$work/run.T" >"$work/run.expected" || fail "decode failed"
cmp "$work/run.expected" "$work/run.out" || fail "monitor's output differs from decode's"
[[ "$(wc -l <"$work/run.out")" -ge 250 ]] || fail "too few display lines"
echo PASS
