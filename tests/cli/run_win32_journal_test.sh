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

# run NAME SEED MONITOR-OPTIONS...
run() {
  local name="$1" seed="$2"
  shift 2
  wine "$cli" simulate --device COM2 --seed "$seed" --count "$lines" --rate 500 \
    --transcript "$work/run.$name.T" 2>"$work/run.sim-err" &
  local simulator=$!
  pids+=("$simulator")
  # The monitor's enable command must find the simulator's port set up (raw,
  # no echo): until then Wine's pty may echo it back into the monitor's log.
  local wait
  for ((wait = 0; wait < 300; wait++)); do
    grep -q 'waiting for the enable command' "$work/run.sim-err" 2>/dev/null && break
    sleep 0.1
  done
  wine "$cli" monitor --log "$work/run.$name.L" "$@" COM10 >"$work/run.$name.out" 2>"$work/run.mon-err" &
  local monitor=$!
  pids+=("$monitor")
  local tries status=0
  for ((tries = 0; tries < 1200; tries++)); do
    kill -0 "$simulator" 2>/dev/null || break
    sleep 0.1
  done
  wait "$simulator" || status=$?
  [[ "$status" -eq 0 ]] || fail "$name: simulate exited with $status"
  sleep 1
  kill -INT "$monitor" # Wine passes it on as Ctrl-C
  status=0
  wait "$monitor" || status=$?
  [[ "$status" -eq 0 ]] || fail "$name: monitor exited with $status"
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
