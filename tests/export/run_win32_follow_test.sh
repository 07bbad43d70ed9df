#!/usr/bin/env bash
# tarvo-cli.exe follow under Wine: a log written line by line by this script
# (open, write, close, CR LF, as Tarvo writes it) shows up line by line, a
# log emptied by a new start of logging is read again from its start, and
# Ctrl-C ends it with exit code 0. Then replay and export of the fixture
# journal give what the native checks expect; a folder of daily journals
# replays in time order; a bad journal line is reported and counted; a
# journal or standard output on a full disk ends the run with a message.
# Usage: run_win32_follow_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_follow_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_follow_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
wine_exec="$here/../../scripts/wine-exec"

rm -rf "$work" && mkdir -p "$work"
tarvo_logs=("$work/follow.out" "$work/follow.err")

log="$work/tarvo.log"
printf '#FNF 11,2B5,1,0,2,3,42656E\r\n' >"$log"
tarvo_start "$wine_exec" "$cli" follow "$log" >"$work/follow.out" 2>"$work/follow.err"
follower=$tarvo_pid

await "the first line" grep -q "Name from 11:2B5 'Ben'" "$work/follow.out"
printf '#FNF 20,C9E,1,0,1,B,601A43330F06B094140540\r\n' >>"$log"
await "an appended line" grep -q "Tracking from Paraglider 20:C9E" "$work/follow.out"
printf '#FNF 1,110,1,0,2,B,436F6C2053746174696F6E\r\n' >"$log"
await "the line after a new start" grep -q "Name from 1:110 'Col Station'" "$work/follow.out"
grep -q "logging started again" "$work/follow.err" || fail "the new start was not noticed"

tarvo_stop -INT "$follower" "follow, on Ctrl-C,"
[[ "$tarvo_status" -eq 0 ]] || fail "follow exited with $tarvo_status after Ctrl-C"
[[ "$(wc -l <"$work/follow.out")" -eq 3 ]] || fail "follow: not 3 lines"

# replay without waiting shows every frame of the fixture in order.
"$wine_exec" "$cli" replay --speed 0 "$here/fixtures/day.journal" >"$work/replay.out" 2>"$work/replay.err" ||
  fail "replay failed: $(cat "$work/replay.err")"
[[ "$(grep -c '^Tracking from' "$work/replay.out")" -eq 7 ]] || fail "replay: not 7 tracking lines"

# A station's folder of daily journals, read in time order: the fixture's
# lines again.
mkdir -p "$work/station"
tail -n +8 "$here/fixtures/day.journal" | sed 's/-13T/-14T/' >"$work/station/2026-12-14.jsonl"
head -n 7 "$here/fixtures/day.journal" >"$work/station/2026-12-13.jsonl"
"$wine_exec" "$cli" replay --speed 0 "$work/station" >"$work/folder.out" 2>"$work/folder.err" ||
  fail "replay of a folder failed: $(cat "$work/folder.err")"
cmp "$work/replay.out" "$work/folder.out" || fail "replay of the folder differs from the one journal's"

# A bad journal line: reported with its number, counted, exit 1 after the rest.
{ head -n 2 "$here/fixtures/day.journal"; printf '{"line":"#FNR OK","time":"noon"}\r\n'; } >"$work/bad.jsonl"
"$wine_exec" "$cli" decode "$work/bad.jsonl" >"$work/bad.out" 2>"$work/bad.err" && status=0 || status=$?
[[ "$status" -eq 1 ]] || fail "decode of a bad journal: exit $status, not 1"
grep -q 'bad.jsonl:3: bad journal line: "time" is not an ISO 8601 UTC time' "$work/bad.err" ||
  fail "the bad line was not reported: $(cat "$work/bad.err")"
grep -q 'bad.jsonl: 1 bad journal line skipped' "$work/bad.err" || fail "no count of the bad lines"
[[ "$(wc -l <"$work/bad.out")" -eq 2 ]] || fail "the good lines of a bad journal"

# A journal or standard output that cannot be written (Wine writes the
# host's /dev/full) is named with the reason; replay ends with 1.
full_fails() { # WHAT MESSAGE COMMAND...
  local what="$1" message="$2" status=0
  shift 2
  "$@" 2>"$work/full.err" || status=$?
  [[ "$status" -eq 1 ]] || fail "$what: exit $status, not 1: $(cat "$work/full.err")"
  grep -q "$message" "$work/full.err" || fail "$what: not reported: $(cat "$work/full.err")"
}
full_fails "replay, journal full" "cannot write journal '/dev/full': No space left on device" \
  "$wine_exec" "$cli" replay --speed 0 --journal /dev/full "$here/fixtures/day.journal" >/dev/null
full_fails "replay, standard output full" "cannot write to standard output: No space left on device" \
  "$wine_exec" "$cli" replay --speed 0 "$here/fixtures/day.journal" >/dev/full

# export writes the same GPX as the native build's, checked there by readers.
"$wine_exec" "$cli" export --gpx "$here/fixtures/day.journal" -o "$work/day.gpx" 2>"$work/export.err" ||
  fail "export failed: $(cat "$work/export.err")"
[[ "$(grep -c '<trkpt ' "$work/day.gpx")" -eq 7 ]] || fail "export: not 7 track points"
grep -q '<name>Anna Müller &lt;&amp;&quot;&gt; (20:0C9E)</name>' "$work/day.gpx" || fail "export: the name"
if command -v xmllint >/dev/null; then
  xmllint --nonet --noout --schema "$here/gpx-1.1.xsd" "$work/day.gpx" 2>/dev/null || fail "export: GPX does not validate"
fi
echo PASS
