#!/bin/sh
# The live map in a real browser (Debian's headless Chromium): tarvo-cli
# monitor --http on a pseudo-terminal, fed by tarvo-cli simulate, then by
# hand-made lines through a socat pair (a name that is markup, a help call,
# a weather station, a thermal, a message), with a stream client that never
# reads. Screenshots are left in WORK_DIR.
#
# usage: run_browser_test.sh TARVO_CLI WORK_DIR TEST_SOURCE_DIR
set -u
cli=$1
work=$2
here=$3
mkdir -p "$work" && cd "$work" || exit 1
rm -f ./*.png ./*.log ./*.err ./*.out ./*.path ./*.T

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
    for f in sim.err live.err fast.err hostile.err socat.err stalled.err; do
        [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}

# shellcheck source=browser_env.sh
. "$here/browser_env.sh"
# shellcheck disable=SC2154 # set by browser_env.sh
browser_env_ready "$work" "$here" || fail "$browser_env_error"

# Waits up to $2 tenths of a second for the map's address in $1.
map_url() {
    n=0
    while ! grep -q 'live map at http' "$1" 2>/dev/null; do
        n=$((n + 1))
        [ "$n" -gt "$2" ] && return 1
        sleep 0.1
    done
    grep -o 'http://[^ ]*' "$1" | head -n 1
}

# start_pair NAME SIMULATE-OPTIONS...: a simulator and a monitor with the
# map on a free port; the map's address in $url.
start_pair() {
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
    "$cli" monitor --log "$name.log" --station 45.85,6.25 --http 127.0.0.1:0 "$(head -n 1 "$name.path")" \
        >"$name.out" 2>"$name.err" &
    mon=$!
    started="$started $mon"
    url=$(map_url "$name.err" 100) || fail "$name: monitor printed no map address"
}

# A client that asks for the stream, then never reads.
start_stalled() {
    python3 -c '
import socket, sys, time, urllib.parse
u = urllib.parse.urlparse(sys.argv[1])
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect((u.hostname, u.port))
s.sendall(b"GET /api/stream HTTP/1.1\r\nHost: x\r\n\r\n")
time.sleep(600)
' "$url" >stalled.out 2>stalled.err &
    stalled=$!
    started="$started $stalled"
}

# stop_pair NAME [prefix]: ends the simulator (if still running) and the
# monitor; the log must hold every line sent, each LF as CR LF (or, for a
# simulator stopped halfway, the lines before the stop).
stop_pair() {
    kill -TERM "$sim" 2>/dev/null
    wait "$sim"
    sleep 0.5
    kill -TERM "$mon"
    wait "$mon" || fail "$1: monitor exited with $?"
    kill -TERM "$stalled" 2>/dev/null
    wait "$stalled" 2>/dev/null
    started=""
    awk '{ printf "%s\r\n", $0 }' "$1.T" >"$1.T.crlf"
    if [ "${2:-}" = prefix ]; then
        size=$(wc -c <"$1.log")
        [ "$size" -gt 1000 ] || fail "$1: too little in the log"
        head -c "$size" "$1.T.crlf" | cmp - "$1.log" || fail "$1: the log differs from what was sent"
    else
        cmp "$1.T.crlf" "$1.log" || fail "$1: the log differs from what was sent"
    fi
}

# --- 1. simulated traffic, seen live and offline
start_pair live --seed 3
start_stalled
check traffic "$url" "$work/simulated" || fail "the page with simulated traffic"
stop_pair live prefix

# --- 2. a client that never reads is dropped at full rate; the log is complete
start_pair fast --seed 4 --full-rate --count 4000
start_stalled
n=0
while kill -0 "$sim" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -gt 1200 ] && fail "fast: simulate did not finish"
    sleep 0.1
done
grep -q 'stream client fell more than .* events behind and was dropped' fast.err ||
    fail "fast: the client that never read was not dropped"
stop_pair fast

# --- 3. hand-made lines: markup in a name, a help call, a weather station
socat -d -d pty,raw,echo=0,link="$work/dev-monitor" pty,raw,echo=0,link="$work/dev-feed" 2>socat.err &
socat_pid=$!
started="$socat_pid"
n=0
while [ ! -e "$work/dev-feed" ] || [ ! -e "$work/dev-monitor" ]; do
    n=$((n + 1))
    [ "$n" -gt 50 ] && fail "socat made no pair"
    sleep 0.1
done
"$cli" monitor --log hostile.log --station 45.85,6.25 --http 127.0.0.1:0 "$work/dev-monitor" >hostile.out 2>hostile.err &
mon=$!
started="$started $mon"
url=$(map_url hostile.err 100) || fail "monitor printed no map address"

name='<img src=x onerror=window.__pwned=1>'
hex=$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n' | tr 'a-f' 'A-F')
len=$(printf '%X' "${#name}")
# Kept open on the feed side, so that the pty stays up while the page loads.
exec 3<>"$work/dev-feed"
printf '#FNF 11,2B5,1,0,1,D,A12741017304E2ACB069C05099\r\n' >&3
printf '#FNF 11,2B5,1,0,2,%s,%s\r\n' "$len" "$hex" >&3
printf '#FNF FC,1A2B,1,0,7,7,8B4741138D04E1\r\n' >&3
printf '#FNF 1,110,1,0,4,F,7AD73A41D66C04F9A03EA8CDC8160F\r\n' >&3
printf '#FNF 11,2B5,1,0,9,B,0F2E416975040857191440\r\n' >&3
printf '#FNF 11,1FE3,0,0,3,4,00596573\r\n' >&3
check hostile "$url" "$work/hand-made" || fail "the page with hand-made lines"
exec 3>&-
echo "PASS (screenshots in $work)"
