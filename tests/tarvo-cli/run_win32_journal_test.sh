#!/usr/bin/env bash
# tarvo-cli.exe monitor --journal under Wine, in a prefix of its own whose
# COM2 and COM10 are the two ends of a null-modem pair of ptys: simulate
# sends on COM2, the monitor receives on COM10 and keeps the journal. Every
# '#' line sent is in the journal with its time, standard output in
# --format json holds the same records, decoding the journal gives them
# again, and a second run appends.
# Usage: run_win32_journal_test.sh TARVO_CLI_EXE WORK_DIR [LINES]
set -euo pipefail

cli="${1:?usage: run_win32_journal_test.sh TARVO_CLI_EXE WORK_DIR [LINES]}"
work="${2:?usage: run_win32_journal_test.sh TARVO_CLI_EXE WORK_DIR [LINES]}"
lines="${3:-3000}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.* "$work"/journal.jsonl
tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.sim-err" "$work/run.mon-err")

tarvo_wine_ports_cable "$prefix" "$work" COM2 COM10

# run NAME SEED MONITOR-OPTIONS...
run() {
  local name="$1" seed="$2"
  shift 2
  rm -f "$work/run.sim-err"
  tarvo_start wine "$cli" simulate --device COM2 --seed "$seed" --count "$lines" --rate 500 \
    --transcript "$work/run.$name.T" 2>"$work/run.sim-err"
  local simulator=$tarvo_pid
  # The monitor's enable command must find the simulator's port set up (raw,
  # no echo): until then Wine's pty may echo it back into the monitor's log.
  await "$name: simulate to wait for the enable command" file_has "$work/run.sim-err" 'waiting for the enable command'
  tarvo_start wine "$cli" monitor --log "$work/run.$name.L" "$@" COM10 >"$work/run.$name.out" 2>"$work/run.mon-err"
  local monitor=$tarvo_pid
  tarvo_wait -t 120 "$simulator" "$name: simulate"
  [[ "$tarvo_status" -eq 0 ]] || fail "$name: simulate exited with $tarvo_status"
  await_log_of "$work/run.$name.T" "$work/run.$name.L"
  tarvo_stop -INT "$monitor" "$name: the monitor, on Ctrl-C," # Wine passes it on as Ctrl-C
  [[ "$tarvo_status" -eq 0 ]] || fail "$name: monitor exited with $tarvo_status"
}

run first 21 --journal "$work/journal.jsonl" --format json
cp "$work/journal.jsonl" "$work/run.first.jsonl"
python3 "$here/check_journal.py" --times "$work/run.first.jsonl" "$work/run.first.T" || fail "first journal"
cmp "$work/run.first.out" "$work/run.first.jsonl" || fail "--format json output differs from the journal"
wine "$cli" decode --format json "$work/journal.jsonl" >"$work/run.decoded" || fail "decode of the journal"
cmp "$work/run.first.jsonl" "$work/run.decoded" || fail "decoding the journal gives other records"

run second 22 --journal "$work/journal.jsonl"
python3 "$here/check_journal.py" --times "$work/journal.jsonl" "$work/run.first.T" "$work/run.second.T" ||
  fail "journal after two runs"
echo PASS
