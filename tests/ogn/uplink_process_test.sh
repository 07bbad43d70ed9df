#!/usr/bin/env bash
# The OGN uplink end to end: tarvo-cli simulate on a pseudo-terminal,
# tarvo-cli monitor --ogn sending to the stand-in APRS-IS server
# (aprs_server.py, 127.0.0.1 only). The server's record is checked by
# check_packets.py against the frames in the simulator's transcript, each
# packet read back by direwolf's decode_aprs; the log stays exactly what was
# sent however the connection fares.
# Usage: uplink_process_test.sh TARVO_CLI WORK_DIR PYTHON
set -euo pipefail

cli="${1:?usage: uplink_process_test.sh TARVO_CLI WORK_DIR PYTHON}"
work="${2:?usage: uplink_process_test.sh TARVO_CLI WORK_DIR PYTHON}"
python="${3:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
on_fail() {
  local f
  for f in *.err *.events; do
    [[ -s "$f" ]] && { echo "--- $f"; tail -n 30 "$f"; }
  done
}

# server NAME [ARGS...]: the stand-in server; its port in $port.
server() {
  local name="$1"
  shift
  tarvo_start "$python" "$here/aprs_server.py" --port-file "$name.port" --record "$name.rec" --events "$name.events" \
    "$@" 2>"$name.server.err"
  await "$name: the server's port" file_size_at_least "$name.port" 1
  port=$(cat "$name.port")
}

# simulate NAME ARGS...: the simulated receiver; its pid in $sim_pid, its
# pty in $sim_pty.
simulate() {
  local name="$1"
  shift
  start_simulator "$cli" "$name.T" "$@" 2>"$name.sim.err"
}

# monitor NAME ARGS...: tarvo-cli monitor on $pty with the uplink.
monitor() {
  local name="$1"
  shift
  tarvo_start "$cli" monitor --log "$name.L" --ogn TARVO1 --station 46.5,7.25,1200 --ogn-verbose "$@" "$sim_pty" \
    >"$name.out" 2>"$name.mon.err"
  mon_pid=$tarvo_pid
}

# Process $1's CPU time in seconds so far (user + system).
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat"
}

# finish NAME: after the simulator is done and the monitor has logged all it
# sent, stop the monitor (the uplink sends what it has queued first).
finish() {
  local name="$1"
  tarvo_wait -t 120 "$sim_pid" "$name: simulate"
  ((tarvo_status == 0)) || fail "$name: simulate exited with $tarvo_status"
  await_log_of "$name.T" "$name.L"
  cpu=$(cpu_seconds "$mon_pid")
  tarvo_stop "$mon_pid" "$name: monitor, on SIGTERM,"
  ((tarvo_status == 0)) || fail "$name: monitor exited with $tarvo_status"
}

# 1. Every carried frame, exactly, in order (no rate limit).
server exact --keepalive 1
simulate exact --seed 3 --count 600 --rate 200
monitor exact --aprs-server "127.0.0.1:$port" --ogn-interval 0
finish exact
"$python" "$here/check_packets.py" exact.T exact.rec TARVO1 0 || fail "exact: packets differ from the frames"
grep -q "login TARVO1 verified" exact.events || fail "exact: no verified login"
grep -q "logged in to 127.0.0.1:$port as TARVO1" exact.mon.err || fail "exact: no login reported"

# 2. Full rate with the default limit of one position per aircraft in 5 s.
server limited --keepalive 1
simulate limited --seed 8 --count 2500 --full-rate
monitor limited --aprs-server "127.0.0.1:$port" --ogn-timing 5000,300000,60000,2000
finish limited
"$python" "$here/check_packets.py" limited.T limited.rec TARVO1 5 || fail "limited: packets differ from the frames"
grep -q "TARVO1>OGNFNT,TCPIP\*:>[0-9]*h tarvo [0-9.]* frames:[1-9][0-9]* sent:[1-9][0-9]* limited:[1-9]" limited.rec ||
  fail "limited: no status packet with the counts"

# 3. The server cuts, falls silent, never answers a login, refuses three times: the uplink comes back each
# time, after a pause that grows while it fails; the log loses nothing and the
# process does not spin.
server flaky --keepalive 0.3 --plan cut:30,silent:30,nologin,refuse,refuse,refuse,normal
simulate flaky --seed 4 --count 700 --rate 50
start=$(date +%s%N)
monitor flaky --aprs-server "127.0.0.1:$port" --ogn-interval 0 --ogn-timing 300,5000,1500,60000
finish flaky
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
"$python" "$here/check_packets.py" flaky.T flaky.rec TARVO1 0 lossy || fail "flaky: packets differ from the frames"
grep -q "^[0-9.]* 1 cut" flaky.events || fail "flaky: the server never cut"
grep -q "^[0-9.]* 2 silent" flaky.events || fail "flaky: the server never fell silent"
grep -q "^[0-9.]* 7 login TARVO1 verified" flaky.events || fail "flaky: no login after the refusals"
[[ "$(grep -c '^7	' flaky.rec)" -ge 50 ]] || fail "flaky: too little sent after coming back"
grep -q "no word from 127.0.0.1:$port for 1500 ms" flaky.mon.err || fail "flaky: silence not noticed"
grep -q "no answer to the login from 127.0.0.1:$port" flaky.mon.err || fail "flaky: a mute login not noticed"
# Each failed attempt doubles the pause: 1200, 2400, 4800 ms between connections 4 to 7.
# The server stamps its events to the millisecond, so a difference may come
# out up to 1 ms short (1.2 once read as 1.19999...).
awk '$3 == "connect" { t[$2] = $1 } END {
  ms = 0.0015
  if (t[5] - t[4] < 1.2 - ms || t[6] - t[5] < 2.4 - ms || t[7] - t[6] < 4.8 - ms) { print "pauses:", t[5]-t[4], t[6]-t[5], t[7]-t[6]; exit 1 }
}' flaky.events || fail "flaky: the pause did not grow"
awk -v cpu="$cpu" -v wall="$elapsed" 'BEGIN { exit !(cpu < 0.4 * wall / 1000) }' ||
  fail "flaky: monitor used $cpu s of CPU in $elapsed ms"

# 4. No server yet: the uplink keeps trying, quietly paced, and logs in once one listens.
free=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
simulate late --seed 6 --count 400 --rate 40
monitor late --aprs-server "127.0.0.1:$free" --ogn-interval 0 --ogn-timing 200,800,1500,60000
# Until the pause has grown to its ceiling.
await "late: the pause to reach 800 ms" file_has late.mon.err 'retrying in 800 ms'
server late --port "$free" --keepalive 0.3
finish late
grep -q "cannot connect to 127.0.0.1:$free" late.mon.err || fail "late: no failed connect reported"
# The pause doubles from 200 ms up to its 800 ms ceiling and stays there.
grep -o 'retrying in [0-9]* ms' late.mon.err | awk '{ print $3 }' | tr '\n' ' ' | grep -Eq '^200 400 800 (800 )*$' ||
  fail "late: pauses $(grep -o 'retrying in [0-9]* ms' late.mon.err | awk '{ print $3 }' | tr '\n' ' ')"
"$python" "$here/check_packets.py" late.T late.rec TARVO1 0 lossy || fail "late: packets differ from the frames"

echo PASS
