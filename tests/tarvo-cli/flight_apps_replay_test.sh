#!/usr/bin/env bash
# tarvo-cli replay in its own timing serves the FLARM NMEA feed (natively,
# or tarvo-cli.exe through its emulator): a client written from the
# published descriptions places both aircraft of the journal, every
# checksum right; the replay ends by itself with exit status 0.
#
# usage: flight_apps_replay_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR
set -euo pipefail
cli="${1:?usage: flight_apps_replay_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
emulator="$2"
work="${3:?usage: flight_apps_replay_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(replay.err nmea.err)

# Two aircraft near the station, each heard once a second for 40 s.
python3 - >flights.jsonl <<'PY'
lines = ["#FNF E0,A96C,1,0,1,B,C21E412C6D04D5EAD558DF", "#FNF E0,A84B,1,0,1,B,942541506A04DEB6187F32"]
for i in range(80):
    print('{"time":"2026-12-15T10:00:%02d.%03dZ","line":"%s"}' % (i // 2, 500 * (i % 2), lines[i % 2]))
PY

# replay says no start line: a free port, asked of the system just before.
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
# shellcheck disable=SC2086 # the emulator is a command or nothing
tarvo_start $emulator "$cli" replay --speed 1 --station 45.8136,6.2458,1250 --nmea "$port" flights.jsonl \
  >replay.out 2>replay.err
replay=$tarvo_pid
await -t 120 "the NMEA feed listening on port $port" tcp_listening "$port"
python3 "$here/flight_apps/clients.py" nmea "$port" nmea.txt flights.jsonl 2>nmea.err ||
  fail "the NMEA client: $(cat nmea.err)"
tarvo_wait -t 120 "$replay" "the replay"
((tarvo_status == 0)) || fail "the replay exited with $tarvo_status"
echo "replay: both aircraft placed on the NMEA feed"
