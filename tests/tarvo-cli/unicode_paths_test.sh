#!/usr/bin/env bash
# Paths with characters outside any 8-bit code page (a user folder named in
# Cyrillic, Chinese, a symbol): tarvo-cli reads, writes and lists them, and
# names them whole in its errors; natively, and tarvo-cli.exe under Wine,
# where they are outside the ANSI code page.
#
# usage: unicode_paths_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR
set -uo pipefail
cli="${1:?usage: unicode_paths_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
emulator="$2"
work="${3:?usage: unicode_paths_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$here/fixtures"
day="$here/../export/fixtures/day.journal"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# Wine takes the command line's bytes in the locale's character set.
export LC_ALL=C.UTF-8
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
tarvo_logs=(err)

dir="$work/Пилот ✈ 飞行"
mkdir -p "$dir/дни ✈"
cp "$fixtures/mixed.capture" "$dir/полёт ✈.capture"
cp "$day" "$dir/день.journal"
# In the daily folder: an old day to be removed, and files of other names
# that the listing must pass over, whatever their names (an empty journal).
cp "$day" "$dir/дни ✈/2026-12-01.jsonl"
: >"$dir/дни ✈/заметки ✈.jsonl"
echo note >"$dir/дни ✈/ночь.飞行"

# cli ARGS...: tarvo-cli with standard error in ./err, its exit code in $status.
cli() {
  status=0
  $emulator "$cli" "$@" 2>err || status=$?
}

# An input and a log at such paths.
cli decode --raw --bytes --log "$dir/журнал ✈.log" "$dir/полёт ✈.capture" >decoded
((status == 0)) || fail "decode of a capture in '$dir' exited with $status"
cmp decoded "$fixtures/mixed.expected-bytes" || fail "decode: other display lines"
cmp "$dir/журнал ✈.log" "$fixtures/mixed.expected-log" || fail "decode: the log differs"

# The journal's records, as from a plain path.
cli decode --format json "$day" >plain.jsonl
((status == 0)) || fail "decode of $day exited with $status"

# The settings file, the journal it names, and daily journals with their
# old day removed.
printf '[replay]\nspeed = 0\njournal = "%s"\n' "$dir/записи ✈.jsonl" >"$dir/станция ✈.conf"
cli replay --config "$dir/станция ✈.conf" "$dir/день.journal" >/dev/null
((status == 0)) || fail "replay with --config in '$dir' exited with $status"
cmp "$dir/записи ✈.jsonl" plain.jsonl || fail "replay: the journal named in the settings file differs"
cli replay --speed 0 --journal-dir "$dir/дни ✈" --keep-days 2 "$dir/день.journal" >/dev/null
((status == 0)) || fail "replay --journal-dir in '$dir' exited with $status"
cmp "$dir/дни ✈/2026-12-13.jsonl" plain.jsonl || fail "replay: the daily journal differs"
[[ ! -e "$dir/дни ✈/2026-12-01.jsonl" ]] || fail "replay: the old daily journal was not removed"
[[ -f "$dir/дни ✈/заметки ✈.jsonl" && -f "$dir/дни ✈/ночь.飞行" ]] || fail "replay: another file was removed"

# A folder given as input: its journals in time order.
cli decode --format json "$dir/дни ✈" >folder.jsonl
((status == 0)) || fail "decode of the folder '$dir/дни ✈' exited with $status"
cmp folder.jsonl plain.jsonl || fail "decode: the folder gives other records than its one journal"

# An export's output.
cli export --gpx -o "$dir/треки ✈.gpx" "$dir/день.journal"
((status == 0)) || fail "export to '$dir' exited with $status"
cli export --gpx -o plain.gpx "$day"
cmp "$dir/треки ✈.gpx" plain.gpx || fail "export: the file differs from one at a plain path"

# An error names the path as given, in UTF-8.
cli decode "$dir/нет ✈.capture"
((status == 1)) || fail "decode of a missing file exited with $status"
grep -qF "cannot open '$dir/нет ✈.capture'" err || fail "the error does not name the path as given"
echo PASS
