#!/usr/bin/env bash
# The same run serves the same bytes: tarvo-cli follow with the NMEA and
# FANET lines feeds, the log fed by flight_apps/served.py, gives exactly
# fixtures/flight_apps.expected-served, natively and (through its emulator)
# tarvo-cli.exe under Wine.
#
# usage: flight_apps_served_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR
set -euo pipefail
cli="${1:?usage: flight_apps_served_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
emulator="$2"
work="${3:?usage: flight_apps_served_test.sh TARVO_CLI EMULATOR_OR_EMPTY WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(follow.err served.err)

: >flights.log
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
nmea_port="$(free_port)"
lines_port="$(free_port)"
# shellcheck disable=SC2086 # the emulator is a command or nothing
tarvo_start $emulator "$cli" follow --station 45.8136,6.2458,1250 --nmea "$nmea_port" \
  --fanet-lines "$lines_port" flights.log >follow.out 2>follow.err
follow=$tarvo_pid
await -t 120 "the NMEA feed listening on port $nmea_port" tcp_listening "$nmea_port"
await -t 120 "the FANET lines feed listening on port $lines_port" tcp_listening "$lines_port"
python3 "$here/flight_apps/served.py" "$nmea_port" "$lines_port" flights.log served.txt 2>served.err ||
  fail "the feeds: $(cat served.err)"
tarvo_stop -INT "$follow" "follow, on Ctrl-C," # Wine passes it on as Ctrl-C
((tarvo_status == 0)) || fail "follow exited with $tarvo_status"
diff "$here/fixtures/flight_apps.expected-served" served.txt >&2 ||
  fail "the feeds served other bytes than fixtures/flight_apps.expected-served"
echo "PASS: the feeds served the expected bytes"
