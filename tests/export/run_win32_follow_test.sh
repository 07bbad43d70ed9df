#!/usr/bin/env bash
# tarvo-cli.exe follow under Wine: a log written line by line by this script
# (open, write, close, CR LF, as Tarvo writes it) shows up line by line, a
# log emptied by a new start of logging is read again from its start, and
# Ctrl-C ends it with exit code 0. Then replay and export of the fixture
# journal give what the native checks expect.
# Usage: run_win32_follow_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_follow_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_follow_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
wine_exec="$here/../../scripts/wine-exec"

rm -rf "$work" && mkdir -p "$work"
trap tarvo_end_processes EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work/follow.out" "$work/follow.err"; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

log="$work/tarvo.log"
printf '#FNF 11,2B5,1,0,2,3,42656E\r\n' >"$log"
"$wine_exec" "$cli" follow "$log" >"$work/follow.out" 2>"$work/follow.err" &
follower=$!
pids+=("$follower")

await "the first line" grep -q "Name from 11:2B5 'Ben'" "$work/follow.out"
printf '#FNF 20,C9E,1,0,1,B,601A43330F06B094140540\r\n' >>"$log"
await "an appended line" grep -q "Tracking from Paraglider 20:C9E" "$work/follow.out"
printf '#FNF 1,110,1,0,2,B,436F6C2053746174696F6E\r\n' >"$log"
await "the line after a new start" grep -q "Name from 1:110 'Col Station'" "$work/follow.out"
grep -q "logging started again" "$work/follow.err" || fail "the new start was not noticed"

kill -INT "$follower"
status=0
wait "$follower" || status=$?
[[ "$status" -eq 0 ]] || fail "follow exited with $status after Ctrl-C"
[[ "$(wc -l <"$work/follow.out")" -eq 3 ]] || fail "follow: not 3 lines"

# replay without waiting shows every frame of the fixture in order.
"$wine_exec" "$cli" replay --speed 0 "$here/fixtures/day.journal" >"$work/replay.out" 2>"$work/replay.err" ||
  fail "replay failed: $(cat "$work/replay.err")"
[[ "$(grep -c '^Tracking from' "$work/replay.out")" -eq 7 ]] || fail "replay: not 7 tracking lines"

# export writes the same GPX as the native build's, checked there by readers.
"$wine_exec" "$cli" export --gpx "$here/fixtures/day.journal" -o "$work/day.gpx" 2>"$work/export.err" ||
  fail "export failed: $(cat "$work/export.err")"
[[ "$(grep -c '<trkpt ' "$work/day.gpx")" -eq 7 ]] || fail "export: not 7 track points"
grep -q '<name>Anna Müller &lt;&amp;&quot;&gt; (20:0C9E)</name>' "$work/day.gpx" || fail "export: the name"
if command -v xmllint >/dev/null; then
  xmllint --nonet --noout --schema "$here/gpx-1.1.xsd" "$work/day.gpx" 2>/dev/null || fail "export: GPX does not validate"
fi
echo PASS
