#!/usr/bin/env bash
# The live map in a real browser (Debian's headless Chromium): tarvo-cli
# monitor --http on a pseudo-terminal, fed by tarvo-cli simulate, then by
# hand-made lines through a socat pair (a name that is markup, a name with
# ESC in it, a help call, a weather station, a thermal, a message), with a
# stream client that never
# reads; then a monitor with a history store filled by `store import` (the
# logbook, the coverage layers, the replay). Screenshots are left in WORK_DIR.
#
# usage: run_browser_test.sh TARVO_CLI WORK_DIR TEST_SOURCE_DIR
set -euo pipefail
cli="${1:?usage: run_browser_test.sh TARVO_CLI WORK_DIR TEST_SOURCE_DIR}"
work="${2:?usage: run_browser_test.sh TARVO_CLI WORK_DIR TEST_SOURCE_DIR}"
here="${3:?usage: run_browser_test.sh TARVO_CLI WORK_DIR TEST_SOURCE_DIR}"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
mkdir -p "$work" && cd "$work"
rm -f ./*.png ./*.log ./*.err ./*.out ./*.path ./*.T ./*.crlf
tarvo_logs=(sim.err live.err fast.err hostile.err socat.err stalled.err send.err journal.err import.err history.err)

# shellcheck source=browser_env.sh
source "$here/browser_env.sh"
# shellcheck disable=SC2154 # set by browser_env.sh
browser_env_ready "$work" "$here" || fail "$browser_env_error"

# map_url ERR: the map's address, once the monitor has written it to ERR.
map_url() {
    await "the monitor to print the map's address" file_has "$1" 'live map at http'
    grep -o 'http://[^ ]*' "$1" | head -n 1
}

# start_pair NAME SIMULATE-OPTIONS...: a simulator and a monitor with the
# map on a free port; the map's address in $url.
start_pair() {
    local name="$1"
    shift
    start_simulator "$cli" "$name.T" "$@" 2>sim.err
    sim=$sim_pid
    tarvo_start "$cli" monitor --log "$name.log" --station 45.85,6.25 --http 127.0.0.1:0 "$sim_pty" \
        >"$name.out" 2>"$name.err"
    mon=$tarvo_pid
    url=$(map_url "$name.err")
}

# A client that asks for the stream, then never reads.
start_stalled() {
    tarvo_start python3 -c '
import socket, sys, time, urllib.parse
u = urllib.parse.urlparse(sys.argv[1])
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect((u.hostname, u.port))
s.sendall(b"GET /api/stream HTTP/1.1\r\nHost: %s\r\n\r\n" % u.netloc.encode())
time.sleep(600)
' "$url" >stalled.out 2>stalled.err
    stalled=$tarvo_pid
}

# stop_pair NAME [prefix]: ends the simulator (if still running) and the
# monitor; the log must hold every line sent, each LF as CR LF (or, for a
# simulator stopped halfway, the lines it could read before the receiver
# was gone).
stop_pair() {
    tarvo_stop "$sim" "$1: simulate"
    if [[ "${2:-}" == prefix ]]; then
        await "$1: the monitor to see the receiver gone" file_has "$1.err" 'the receiver is gone'
    else
        ((tarvo_status == 0)) || fail "$1: simulate exited with $tarvo_status"
        await_log_of "$1.T" "$1.log"
    fi
    tarvo_stop "$mon" "$1: monitor"
    ((tarvo_status == 0)) || fail "$1: monitor exited with $tarvo_status"
    tarvo_stop "$stalled" "$1: the client that never reads"
    if [[ "${2:-}" == prefix ]]; then
        crlf_copy "$1.T" "$1.T.crlf"
        local size
        size=$(wc -c <"$1.log")
        [[ "$size" -gt 1000 ]] || fail "$1: too little in the log"
        head -c "$size" "$1.T.crlf" | cmp - "$1.log" || fail "$1: the log differs from what was sent"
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
tarvo_wait -t 120 "$sim" "fast: simulate"
grep -q 'stream client fell more than .* events behind and was dropped' fast.err ||
    fail "fast: the client that never read was not dropped"
stop_pair fast

# --- 3. hand-made lines: markup in a name, a help call, a weather station
tarvo_start socat -d -d pty,raw,echo=0,link="$work/dev-monitor" pty,raw,echo=0,link="$work/dev-feed" 2>socat.err
await "socat's pair of pseudo-terminals" test -e "$work/dev-feed" -a -e "$work/dev-monitor"
tarvo_start "$cli" monitor --log hostile.log --station 45.85,6.25 --http 127.0.0.1:0 "$work/dev-monitor" \
    >hostile.out 2>hostile.err
url=$(map_url hostile.err)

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
# A name with ESC in its 20th byte and 0x1C after it: the snapshot stays JSON.
esc_hex=$(printf 'Mont Blanc Pilot Xy\033[31m\034Red' | od -An -tx1 | tr -d ' \n' | tr 'a-f' 'A-F')
printf '#FNF 20,C9E,1,0,2,1C,%s\r\n' "$esc_hex" >&3
printf '#FNF 20,C9E,1,0,1,B,601A43330F06B91100008C\r\n' >&3
check hostile "$url" "$work/hand-made" || fail "the page with hand-made lines"
exec 3>&-

# --- 4. sending from the page: refused without the token, sent with it,
# the outcome in the list
start_simulator "$cli" send.T --seed 5 2>sim.err
sim=$sim_pid
tarvo_start "$cli" monitor --log send.log --http 127.0.0.1:0 --http-send --http-send-token-file "$work/send.token" \
    "$sim_pty" >send.out 2>send.err
mon=$tarvo_pid
url=$(map_url send.err)
await "the token file" file_size_at_least send.token 64
check send "$url" "$work/sending" "$(head -n 1 send.token)" || fail "sending from the page"
tarvo_stop "$mon" "send: monitor"
((tarvo_status == 0)) || fail "send: monitor exited with $tarvo_status"
tarvo_stop "$sim" "send: simulate"
grep -qx '#FNT 3,0,0,0,0,14,003C623E4C616E64696E673C2F623E2061742035' send.T ||
    fail "send: the page's message is not in the transcript"
# --- 5. the history: a simulated journal, re-timed to yesterday from 10:00
# UTC with one sender named in markup, imported into a store; a monitor with
# that store shows the day's logbook, the coverage and the replay
rm -f hist.jsonl history.sqlite*
start_simulator "$cli" hist.T --seed 7 --rate 3000 --count 3000 2>sim.err
tarvo_start "$cli" monitor --log hist.log --journal hist.jsonl "$sim_pty" >journal.out 2>journal.err
mon=$tarvo_pid
tarvo_wait -t 240 "$sim_pid" "history: simulate"
await_log_of hist.T hist.log
tarvo_stop "$mon" "history: the journal's monitor"
((tarvo_status == 0)) || fail "history: the journal's monitor exited with $tarvo_status"
day=$(date -u -d yesterday +%F)
python3 - hist.jsonl "$day" "$name" >day.jsonl <<'PY'
import json, sys
path, day, name = sys.argv[1:4]
records = [json.loads(text) for text in open(path, encoding="utf-8")]
def at(i):
    ms = 10 * 3600 * 1000 + i * 100
    return "%sT%02d:%02d:%02d.%03dZ" % (day, ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
sender = next(r["line"][5:].split(",")[:2] for r in records if r.get("line", "").startswith("#FNF ") and r["line"].split(",")[4] == "1")
for i, record in enumerate(records):
    record["time"] = at(i)
    print(json.dumps(record, ensure_ascii=False, separators=(",", ":")))
named = "#FNF %s,%s,1,0,2,%X,%s" % (sender[0], sender[1], len(name), name.encode().hex().upper())
print(json.dumps({"time": at(len(records)), "line": named}, separators=(",", ":")))
PY
"$cli" store import --store history.sqlite day.jsonl >import.out 2>import.err || fail "history: store import"
start_simulator "$cli" history.T --seed 8 2>sim.err
sim=$sim_pid
tarvo_start "$cli" monitor --log history.log --station 45.85,6.25 --store history.sqlite --http 127.0.0.1:0 \
    "$sim_pty" >history.out 2>history.err
mon=$tarvo_pid
url=$(map_url history.err)
check history "$url" "$work/history" "$day" "$name" || fail "the page with a store"
tarvo_stop "$mon" "history: monitor"
((tarvo_status == 0)) || fail "history: monitor exited with $tarvo_status"
tarvo_stop "$sim" "history: simulate"
echo "PASS (screenshots in $work)"
