#!/bin/sh
# tarvo-cli monitor --journal against tarvo-cli simulate on a pseudo-terminal:
# an hour of traffic at the default ten lines a second (36,000 lines, sent
# three hundred times faster) recorded with times; every line sent that begins with
# '#' is in the journal, in order, as valid JSON with non-decreasing times;
# standard output in --format json holds the same records; decoding the
# journal gives them again; a second run appends, never truncates.
#
# usage: monitor_journal_test.sh TARVO_CLI WORK_DIR [LINES]
set -u
cli=$1
work=$2
lines=${3:-36000}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

started=""
cleanup() {
    for pid in $started; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in $started; do
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    for f in sim.err mon.err; do
        [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

# Waits up to $2 tenths of a second for process $1 to end; its exit code in $status.
await() {
    n=0
    while kill -0 "$1" 2>/dev/null; do
        n=$((n + 1))
        [ "$n" -gt "$2" ] && return 1
        sleep 0.1
    done
    wait "$1"
    status=$?
    remaining=""
    for pid in $started; do
        [ "$pid" = "$1" ] || remaining="$remaining $pid"
    done
    started=$remaining
    return 0
}

# run NAME COUNT MONITOR-OPTIONS...: one simulator sending COUNT frame lines
# and one monitor connected to it.
run() {
    name=$1
    count=$2
    shift 2
    "$cli" simulate --seed "$seed" --rate 3000 --count "$count" --transcript "$name.T" >"$name.path" 2>sim.err &
    sim=$!
    started="$started $sim"
    n=0
    while [ ! -s "$name.path" ]; do
        n=$((n + 1))
        [ "$n" -gt 100 ] && fail "$name: simulate printed no path"
        sleep 0.1
    done
    "$cli" monitor --log "$name.L" "$@" "$(head -n 1 "$name.path")" >"$name.out" 2>mon.err &
    mon=$!
    started="$started $mon"
    await "$sim" 1200 || fail "$name: simulate did not finish"
    [ "$status" -eq 0 ] || fail "$name: simulate exited with $status"
    sleep 0.5
    kill -TERM "$mon"
    await "$mon" 100 || fail "$name: monitor did not stop on SIGTERM"
    [ "$status" -eq 0 ] || fail "$name: monitor exited with $status"
}

seed=11
run first "$lines" --journal journal.jsonl --format json
cp journal.jsonl first.jsonl
python3 "$here/check_journal.py" --times first.jsonl first.T || fail "first run's journal"
cmp first.out first.jsonl || fail "standard output in --format json differs from the journal"
[ "$(grep -c '^#FNF ' first.T)" -eq "$lines" ] || fail "not $lines frame lines sent"

"$cli" decode --format json journal.jsonl >decoded.jsonl 2>decode.err || fail "decode of the journal failed"
cmp first.jsonl decoded.jsonl || fail "decoding the journal gives other records"

# A second, shorter run in the text format appends to the same journal.
seed=12
run second 3000 --journal journal.jsonl
"$cli" decode --raw second.T >second.expected || fail "decode of the second transcript failed"
cmp second.expected second.out || fail "second run's display lines"
python3 "$here/check_journal.py" --times journal.jsonl first.T second.T || fail "journal after two runs"
head -c "$(wc -c <first.jsonl)" journal.jsonl | cmp - first.jsonl || fail "the second run changed the first's records"
echo PASS
