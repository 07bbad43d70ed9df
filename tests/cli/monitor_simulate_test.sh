#!/bin/sh
# tarvo-cli monitor against tarvo-cli simulate, end to end on a
# pseudo-terminal: the log holds exactly what the simulator sent (each LF as
# CR LF), and standard output shows every frame that decode shows for the
# simulator's transcript; with damaged input, the log and the output are
# those that decode gives for the bytes sent.
#
# usage: monitor_simulate_test.sh TARVO_CLI WORK_DIR
set -u
cli=$1
work=$2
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

# run NAME SIMULATE-OPTIONS...: one simulator and one monitor connected to it.
run() {
    name=$1
    shift
    "$cli" simulate "$@" --transcript "$name.T" >"$name.path" 2>sim.err &
    sim=$!
    started="$started $sim"
    n=0
    while [ ! -s "$name.path" ]; do
        n=$((n + 1))
        [ "$n" -gt 100 ] && fail "$name: simulate printed no path"
        sleep 0.1
    done
    pty=$(head -n 1 "$name.path")
    [ -c "$pty" ] || fail "$name: '$pty' is no terminal device"

    "$cli" monitor --log "$name.L" "$pty" >"$name.out" 2>mon.err &
    mon=$!
    started="$started $mon"

    await "$sim" 1200 || fail "$name: simulate did not finish"
    [ "$status" -eq 0 ] || fail "$name: simulate exited with $status"
    # The monitor takes what is waiting every 100 ms; the simulator has
    # already waited until the queue was empty.
    sleep 0.5
    kill -TERM "$mon"
    await "$mon" 100 || fail "$name: monitor did not stop on SIGTERM"
    [ "$status" -eq 0 ] || fail "$name: monitor exited with $status"

    "$cli" decode --raw --log "$name.expected-log" "$name.T" >"$name.expected" || fail "$name: decode failed"
    cmp "$name.expected" "$name.out" || fail "$name: monitor's output differs from decode's"
    cmp "$name.expected-log" "$name.L" || fail "$name: monitor's log differs from decode's"
}

# The log holds exactly the lines sent, each LF as CR LF.
same_lines() {
    awk '{ printf "%s\r\n", $0 }' "$1.T" >"$1.T.crlf"
    cmp "$1.T.crlf" "$1.L" || fail "$1: the log differs from what was sent"
}

run default --seed 1 --count 200
same_lines default
[ "$(grep -c '^#FNF ' default.T)" -eq 200 ] || fail "default: not 200 frame lines sent"
[ "$(head -n 1 default.T)" = "#DGP OK" ] || fail "default: no answer to the enable command first"
# Every line of the default traffic begins with '#', so none is lost to the
# receiver's synchronisation, and most of them are shown.
grep -v '^#' default.T >/dev/null && fail "default: a line without '#'"
[ "$(wc -l <default.expected)" -ge 150 ] || fail "default: too few display lines"

run fullrate --seed 7 --count 2000 --full-rate
same_lines fullrate
[ "$(grep -c '^#FNF ' fullrate.T)" -eq 2000 ] || fail "fullrate: not 2000 frame lines sent"

# Damaged input: the live pipeline still agrees with decoding the bytes sent.
run noise --seed 5 --count 1500 --noise --full-rate
[ "$(wc -l <noise.expected)" -ge 1000 ] || fail "noise: too few display lines"

# SIGTERM ends an endless simulation cleanly, the transcript written out.
"$cli" simulate --seed 2 --transcript stop.T >stop.path 2>sim.err &
sim=$!
started="$started $sim"
n=0
while [ ! -s stop.path ]; do
    n=$((n + 1))
    [ "$n" -gt 100 ] && fail "stop: simulate printed no path"
    sleep 0.1
done
"$cli" monitor --log stop.L "$(head -n 1 stop.path)" >stop.out 2>mon.err &
mon=$!
started="$started $mon"
sleep 1.5
kill -TERM "$sim"
await "$sim" 50 || fail "stop: simulate did not stop on SIGTERM"
[ "$status" -eq 0 ] || fail "stop: simulate exited with $status"
[ "$(head -n 1 stop.T)" = "#DGP OK" ] || fail "stop: transcript lacks the answer"
[ "$(grep -c '^#FNF ' stop.T)" -ge 5 ] || fail "stop: too little traffic before the stop"

echo "PASS"
