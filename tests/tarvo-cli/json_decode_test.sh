#!/usr/bin/env bash
# tarvo-cli decode --format json, as a process (natively, or tarvo-cli.exe
# through its emulator), read by a real JSON parser: every FANET test vector
# decoded as it should be, every '#' line of a capture one record in order, a
# journal decoded again giving the same records, a bad journal line reported
# with its number and skipped.
#
# usage: json_decode_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR
set -uo pipefail
cli="${1:?usage: json_decode_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
emulator="$2"
work="${3:?usage: json_decode_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fixtures="$here/fixtures"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
tarvo_logs=(err)

# cli ARGS...: tarvo-cli with standard error in ./err, its exit code in $status.
cli() {
    status=0
    $emulator "$cli" "$@" 2>err || status=$?
}

cli decode --raw --format json "$fixtures/vectors.capture" >vectors.jsonl
[ "$status" -eq 0 ] || fail "decode of the vectors exited with $status"
python3 "$here/check_vectors.py" vectors.jsonl || fail "test vectors"
python3 "$here/check_journal.py" vectors.jsonl "$fixtures/vectors.capture" || fail "vectors: lines"

# Noise, NULs, escapes, 1252 text, an abandoned overlong line: every line the
# receiver's rules complete is one valid record, in order.
cli decode --raw --format json "$fixtures/mixed.capture" >mixed.jsonl
[ "$status" -eq 0 ] || fail "decode of mixed.capture exited with $status"
python3 "$here/check_journal.py" mixed.jsonl "$fixtures/mixed.capture" || fail "mixed: lines"

# A journal is recognised and decoded again: the same records. From
# standard input too.
for name in vectors mixed; do
    cli decode --format json "$name.jsonl" >"$name.again"
    [ "$status" -eq 0 ] || fail "decode of $name.jsonl exited with $status"
    cmp "$name.jsonl" "$name.again" || fail "$name: the journal decoded again differs"
done
$emulator "$cli" decode --format json - <mixed.jsonl >mixed.stdin 2>err || fail "decode - of a journal"
cmp mixed.jsonl mixed.stdin || fail "a journal on standard input decodes differently"

# In the text format a journal gives the display lines of its lines.
cli decode --raw "$fixtures/mixed.capture" >mixed.text
cli decode mixed.jsonl >mixed.journal-text
[ "$status" -eq 0 ] || fail "text decode of a journal exited with $status"
cmp mixed.text mixed.journal-text || fail "a journal's display lines differ from the capture's"

# A bad line in a journal: said with its number, skipped, exit 1.
{
    sed -n 1p vectors.jsonl
    printf '{"line":"#FNR OK",\n'
    printf '{"line":"no hash"}\n'
    sed -n 2p vectors.jsonl
} >bad.jsonl
cli decode --format json bad.jsonl >bad.out
[ "$status" -eq 1 ] || fail "a journal with bad lines: exit $status, expected 1"
grep -q "bad.jsonl:2: bad journal line: not JSON" err || fail "line 2 not reported"
grep -q "bad.jsonl:3: bad journal line: \"line\" does not begin with '#'" err || fail "line 3 not reported"
sed -n 1,2p vectors.jsonl >bad.expected
cmp bad.expected bad.out || fail "the good lines of a bad journal"
echo PASS
