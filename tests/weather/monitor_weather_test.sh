#!/usr/bin/env bash
# The weather gateway end to end: tarvo-cli simulate on a pseudo-terminal,
# tarvo-cli monitor --config with a [weather] section whose three services
# point at the stand-in (standin_server.py, 127.0.0.1 only), with a short
# interval. check_uploads.py holds each upload against the journal's
# frames; the secrets appear in no output of the run.
# Usage: monitor_weather_test.sh TARVO_CLI WORK_DIR PYTHON
set -euo pipefail

cli="${1:?usage: monitor_weather_test.sh TARVO_CLI WORK_DIR PYTHON}"
work="${2:?usage: monitor_weather_test.sh TARVO_CLI WORK_DIR PYTHON}"
python="${3:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=process.sh
source "$here/process.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
on_fail() {
  local f
  for f in *.err; do
    [[ -s "$f" ]] && { echo "--- $f"; tail -n 30 "$f"; }
  done
}

weather_standin "$python"
base="http://127.0.0.1:$standin_port"
weather_stations "$cli" "$python"

secret_windy="windy-Zq8-secret"
secret_guru="guru-Xw3-secret"
secret_wu="wu-Kp5-secret"
umask 077
printf '%s\n' "$secret_windy" >windy.secret
printf '%s\n' "$secret_guru" >guru.secret
printf '%s\r\n' "$secret_wu" >wu.secret
cat >station.conf <<CONF
[monitor]
format = "json"

[weather]
windy = ["$takeoff f07f453a $work/windy.secret"]
windguru = ["$takeoff club_forclaz $work/guru.secret", "$landing club_landing $work/guru.secret"]
wunderground = ["$takeoff IFORCL12 $work/wu.secret"]
windy-url = "$base/ok/windy"
windguru-url = "$base/ok/windguru"
wunderground-url = "$base/ok/updateweatherstation.php"
CONF

# About one weather frame of the take-off station a second; a report per
# service every 3 s.
interval_ms=3000
start_simulator "$cli" run.T --seed 5 --count 2000 --rate 70 2>run.sim.err
tarvo_start "$cli" monitor --config station.conf --weather-timing "$interval_ms" --log run.L --journal run.jsonl \
  --http 0 --status-file status.json "$sim_pty" >run.out 2>run.err
mon_pid=$tarvo_pid
await "the map's address" file_has run.err 'map at http://'
map=$(grep -o 'map at http://[^ ,]*' run.err | head -n 1 | cut -c 8-)
tarvo_wait -t 120 "$sim_pid" "simulate"
await_log_of run.T run.L
await "every route to send its station's last window" \
  "$python" "$here/check_uploads.py" run.jsonl standin/requests.jsonl --done "$takeoff" "$landing"
status_counts_all() {
  fetch "$python" "${map%/}/api/status" >status.api &&
    "$python" "$here/check_uploads.py" run.jsonl standin/requests.jsonl --counted status.api
}
await "/api/status to count every upload" status_counts_all
fetch "$python" "${map%/}/metrics" >status.metrics
tarvo_stop "$mon_pid" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"

grep -q "weather to windguru windy wunderground" run.err || fail "no weather in the start line"
"$python" "$here/check_uploads.py" run.jsonl standin/requests.jsonl status.api status.metrics "$interval_ms" \
  "$takeoff" "$landing" "$secret_windy" "$secret_guru" "$secret_wu" || fail "the uploads differ from the frames"

# No secret in anything the run wrote or served.
no_secret_in "$secret_windy $secret_guru $secret_wu" run.out run.err run.jsonl run.L status.api status.metrics

echo PASS
