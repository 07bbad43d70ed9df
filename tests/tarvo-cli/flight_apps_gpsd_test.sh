#!/usr/bin/env bash
# tarvo-cli replay in its own timing with --gpsd and --nmea: a real gpsd, fed
# by gpsfake a receiver moving north, gives the own position, and the NMEA
# client finds the journal's standing aircraft where it is from each own
# position the feed reports, over own positions 200 m and more apart.
# Skipped without gpsd and gpsfake (Debian: gpsd, gpsd-clients).
#
# usage: flight_apps_gpsd_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: flight_apps_gpsd_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: flight_apps_gpsd_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

export PATH="$PATH:/usr/sbin" # gpsfake starts the gpsd it finds on the path
if ! command -v gpsfake >/dev/null || ! command -v gpsd >/dev/null; then
  echo "SKIP: gpsd and gpsfake are not installed (Debian: gpsd, gpsd-clients)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(fake.err replay.err follows.err)

# A balloon (E0:A84B) at 45.806708 N 6.209042 E, drifting 3.3 m/s, heard
# twice a second for 90 s.
python3 - >flights.jsonl <<'PY'
for i in range(180):
    print('{"time":"2026-12-15T10:%02d:%02d.%03dZ","line":"#FNF E0,A84B,1,0,1,B,942541506A04DEB6187F32"}'
          % (i // 120, i // 2 % 60, 500 * (i % 2)))
PY
# The receiver: from 2.2 km south of it, 111 m north each fix, a fix each
# half second; gpsfake plays it over and over.
python3 "$here/flight_apps/clients.py" track track.nmea 45.786708 6.209042 40
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
gpsd_port="$(free_port)"
tarvo_start gpsfake -q -c 0.25 -P "$gpsd_port" track.nmea >fake.out 2>fake.err
fake=$tarvo_pid
await "gpsd listening on port $gpsd_port" tcp_listening "$gpsd_port"

# replay says no start line: a free port, asked of the system just before.
nmea_port="$(free_port)"
tarvo_start "$cli" replay --speed 1 --gpsd "127.0.0.1:$gpsd_port" --nmea "$nmea_port" flights.jsonl \
  >replay.out 2>replay.err
replay=$tarvo_pid
await "the NMEA feed listening on port $nmea_port" tcp_listening "$nmea_port"
python3 "$here/flight_apps/clients.py" follows "$nmea_port" nmea.txt 45.806708 6.209042 E0A84B 2>follows.err ||
  fail "the relative positions do not follow gpsd's own position: $(cat follows.err)"

tarvo_stop "$replay" "replay, on SIGTERM,"
((tarvo_status == 0)) || fail "replay exited with $tarvo_status"
# gpsfake plays on for its clients.
tarvo_stop_gpsfake "$fake"
echo "PASS: gpsd's moving own position placed the aircraft on the NMEA feed"
