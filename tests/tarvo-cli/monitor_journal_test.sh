#!/usr/bin/env bash
# tarvo-cli monitor --journal against tarvo-cli simulate on a pseudo-terminal:
# an hour of traffic at the default ten lines a second (36,000 lines, sent
# three hundred times faster) recorded with times; every line sent that begins with
# '#' is in the journal, in order, as valid JSON with non-decreasing times;
# standard output in --format json holds the same records; decoding the
# journal gives them again; a second run appends, never truncates. In a
# cross build every tarvo-cli runs through the build's emulator.
#
# usage: monitor_journal_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR [LINES]
set -euo pipefail
usage="usage: monitor_journal_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR [LINES]"
cli="${1:?$usage}"
emulator="${2?$usage}"
work="${3:?$usage}"
lines="${4:-36000}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
if [[ -n "$emulator" ]]; then
  # One command that every step below runs, under the emulator.
  printf '#!/bin/sh\nexec %q %q "$@"\n' "$emulator" "$cli" >tarvo-cli
  chmod +x tarvo-cli
  cli="$work/tarvo-cli"
fi
tarvo_logs=(sim.err mon.err)

# run NAME SEED COUNT MONITOR-OPTIONS...: one simulator sending COUNT frame
# lines and one monitor connected to it, stopped once its log holds them all.
run() {
  local name="$1" seed="$2" count="$3"
  shift 3
  start_simulator "$cli" "$name.T" --seed "$seed" --rate 3000 --count "$count" 2>sim.err
  tarvo_start "$cli" monitor --log "$name.L" "$@" "$sim_pty" >"$name.out" 2>mon.err
  local mon=$tarvo_pid
  tarvo_wait -t 240 "$sim_pid" "$name: simulate"
  ((tarvo_status == 0)) || fail "$name: simulate exited with $tarvo_status"
  await_log_of "$name.T" "$name.L"
  tarvo_stop "$mon" "$name: monitor, on SIGTERM,"
  ((tarvo_status == 0)) || fail "$name: monitor exited with $tarvo_status"
}

run first 11 "$lines" --journal journal.jsonl --format json
cp journal.jsonl first.jsonl
python3 "$here/check_journal.py" --times first.jsonl first.T || fail "first run's journal"
cmp first.out first.jsonl || fail "standard output in --format json differs from the journal"
[[ "$(grep -c '^#FNF ' first.T)" -eq "$lines" ]] || fail "not $lines frame lines sent"

"$cli" decode --format json journal.jsonl >decoded.jsonl 2>decode.err || fail "decode of the journal failed"
cmp first.jsonl decoded.jsonl || fail "decoding the journal gives other records"

# A second, shorter run in the text format appends to the same journal.
run second 12 3000 --journal journal.jsonl
"$cli" decode --raw second.T >second.expected || fail "decode of the second transcript failed"
cmp second.expected second.out || fail "second run's display lines"
python3 "$here/check_journal.py" --times journal.jsonl first.T second.T || fail "journal after two runs"
head -c "$(wc -c <first.jsonl)" journal.jsonl | cmp - first.jsonl || fail "the second run changed the first's records"
echo PASS
