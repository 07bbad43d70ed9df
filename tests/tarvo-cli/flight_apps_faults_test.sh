#!/usr/bin/env bash
# The NMEA feed under apps that misbehave (tests/tarvo-cli/flight_apps/faults.py):
# one that never reads is dropped, ones that leave mid-sentence go, 200 at
# once are refused past the bound, while a reader is served every second
# and the replay goes on receiving; /api/status counts it all.
#
# usage: flight_apps_faults_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: flight_apps_faults_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: flight_apps_faults_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(replay.err faults.err)

# 1,000 aircraft, each heard once a second for 120 s: about 45 KB of
# $PFLAA a second, so that a client that never reads fills its queue within
# seconds.
python3 - >flights.jsonl <<'PY'
for second in range(120):
    for n in range(1000):
        print('{"time":"2026-12-15T10:%02d:%02d.%03dZ","line":"#FNF E0,%04X,1,0,1,B,942541506A04DEB6187F32"}'
              % (second // 60, second % 60, n, 0x1000 + n))
PY

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nmea_port="$(free_port)"
http_port="$(free_port)"
tarvo_start "$cli" replay --speed 1 --station 45.8136,6.2458,1250 --nmea "$nmea_port" --http "$http_port" \
  flights.jsonl >replay.out 2>replay.err
replay=$tarvo_pid
await -t 60 "the NMEA feed listening on port $nmea_port" tcp_listening "$nmea_port"
await -t 60 "the map listening on port $http_port" tcp_listening "$http_port"
python3 "$here/flight_apps/faults.py" "$nmea_port" "$http_port" 2>faults.err ||
  fail "the feed under misbehaving apps: $(cat faults.err)"

tarvo_stop "$replay" "replay, on SIGTERM,"
((tarvo_status == 0)) || fail "replay exited with $tarvo_status"
echo "PASS: the NMEA feed served on past apps that stall, leave and crowd"
