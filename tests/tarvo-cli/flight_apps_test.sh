#!/usr/bin/env bash
# tarvo-cli monitor on the simulator with the flight apps' feeds: an NMEA
# client places the simulated aircraft ($PFLAA, checksums, ranges), a
# standard NMEA parser (npm's nmea-simple) reads the own position, a UDP
# listener gets GDL90 frames (CRC, stuffing, traffic of the log's senders),
# the FANET lines client gets the log's #FNF lines; the status file shows
# the feeds' figures. Without a position NMEA and GDL90 are refused (exit 2),
# as is --gpsd without either of them.
#
# usage: flight_apps_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: flight_apps_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: flight_apps_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
apps="$here/flight_apps"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(sim.err mon.err udp.err nmea.err lines.err)
station=(45.8136 6.2458 1250)

tarvo_start python3 "$apps/clients.py" udp udp.port udp.bin 2>udp.err
udp=$tarvo_pid
await "the GDL90 listener's port" file_size_at_least udp.port 1

start_simulator "$cli" sim.T --seed 3 2>sim.err
tarvo_start "$cli" monitor --log mon.L --journal mon.jsonl --status-file status.json \
  --station "${station[0]},${station[1]},${station[2]}" --nmea 0 --fanet-lines 0 \
  --gdl90 "127.0.0.1:$(cat udp.port)" "$sim_pty" >mon.out 2>mon.err
mon=$tarvo_pid
await "the start line naming the feeds" file_has mon.err 'flight apps: NMEA at 127\.0\.0\.1:[0-9]+ and FANET lines at'
nmea_port=$(sed -nE 's/.*NMEA at 127\.0\.0\.1:([0-9]+).*/\1/p' mon.err)
lines_port=$(sed -nE 's/.*FANET lines at 127\.0\.0\.1:([0-9]+).*/\1/p' mon.err)
grep -q "GDL90 to 127.0.0.1:$(cat udp.port)" mon.err || fail "the start line does not name the GDL90 address"

tarvo_start python3 "$apps/clients.py" nmea "$nmea_port" nmea.txt mon.L 2>nmea.err
nmea=$tarvo_pid
tarvo_start python3 "$apps/clients.py" lines "$lines_port" lines.txt mon.L 2>lines.err
lines=$tarvo_pid
for client in "$nmea:NMEA client" "$lines:FANET lines client" "$udp:GDL90 listener"; do
  tarvo_wait -t 90 "${client%%:*}" "the ${client#*:}"
  ((tarvo_status == 0)) || fail "the ${client#*:} exited with $tarvo_status: $(cat ./*.err)"
done
python3 "$apps/clients.py" gdl90 udp.bin mon.L || fail "the GDL90 datagrams are wrong"

# The status file, rewritten each second, counts what was served.
served() {
  python3 - status.json <<'PY'
import json, sys
feeds = json.load(open(sys.argv[1]))["flight_apps"]
assert feeds["nmea"]["connections"] >= 1 and feeds["nmea"]["sent"] > 0
assert feeds["fanet_lines"]["connections"] >= 1 and feeds["fanet_lines"]["sent"] >= 5
assert feeds["gdl90"]["sent"] > 0 and feeds["gpsd"] is None
PY
}
await "the status file to count the feeds' clients and sentences" served
tarvo_stop "$mon" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
tarvo_stop "$sim_pid" "simulate, on SIGTERM,"

# nmea-simple from the lock file, installed once into WORK/npm.
if command -v npm >/dev/null && command -v node >/dev/null; then
  mkdir -p npm && cp "$apps/package.json" "$apps/package-lock.json" "$apps/own_position.mjs" npm/
  (cd npm && npm ci --no-audit --no-fund >npm.out 2>&1) || fail "npm ci: $(tail -n 5 npm/npm.out)"
  node npm/own_position.mjs nmea.txt "${station[@]}" || fail "nmea-simple does not read the own position"
else
  echo "note: no node and npm; the own position is not read by nmea-simple"
fi

# Usage errors, before anything starts: without a position the traffic
# cannot be placed; a position from gpsd that no feed places traffic with.
position="needs the own position.*--station.*--gpsd"
unused="--gpsd gives the own position to --nmea and --gdl90"
for refusal in "--nmea 0|$position" "--gdl90 127.0.0.1|$position" "--gpsd|$unused" \
  "--gpsd 127.0.0.1:2947 --fanet-lines 0|$unused"; do
  options="${refusal%%|*}"
  # shellcheck disable=SC2086 # the options and their values
  if "$cli" replay --speed 0 $options mon.jsonl >refused.out 2>refused.err; then
    fail "$options was not refused"
  else
    status=$?
  fi
  ((status == 2)) || fail "$options: exit $status, not 2"
  grep -q -- "${refusal#*|}" refused.err || fail "$options: $(cat refused.err)"
done
echo "flight apps: NMEA, FANET lines and GDL90 served"
