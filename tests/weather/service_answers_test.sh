#!/usr/bin/env bash
# Services that do not take the reports, through tarvo-cli monitor --config:
# Windy refuses the password (401), Windguru answers 429 with retry_after
# 120, Weather Underground's address has nobody listening. The run goes on
# receiving (the log loses no line), /api/status and /metrics count the
# refusals and failures with the last answer, standard error says each once
# however often it happens, retry_after holds Windguru back, and no secret
# appears anywhere in the output.
# Usage: service_answers_test.sh TARVO_CLI WORK_DIR PYTHON
set -euo pipefail

cli="${1:?usage: service_answers_test.sh TARVO_CLI WORK_DIR PYTHON}"
work="${2:?usage: service_answers_test.sh TARVO_CLI WORK_DIR PYTHON}"
python="${3:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=process.sh
source "$here/process.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
on_fail() {
  local f
  for f in *.err status.api; do
    [[ -s "$f" ]] && { echo "--- $f"; tail -n 30 "$f"; }
  done
}

weather_standin "$python"
base="http://127.0.0.1:$standin_port"
# A port that was free a moment ago: nobody listens there.
closed=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The simulator's station with the whole weather.
weather_stations "$cli" "$python"
station=$takeoff

secret_windy="windy-Rf4-secret"
secret_guru="guru-Lm6-secret"
secret_wu="wu-Cl2-secret"
umask 077
printf '%s\n' "$secret_windy" >windy.secret
printf '%s\n' "$secret_guru" >guru.secret
printf '%s\n' "$secret_wu" >wu.secret
cat >station.conf <<CONF
[weather]
windy = ["$station f07f453a $work/windy.secret"]
windguru = ["$station club_forclaz $work/guru.secret"]
wunderground = ["$station IFORCL12 $work/wu.secret"]
windy-url = "$base/refuse/windy"
windguru-url = "$base/limit/windguru"
wunderground-url = "http://127.0.0.1:$closed/weatherstation/updateweatherstation.php"
CONF

# About one frame of the station a second, a report per service every second
# (the link pauses 5 s after each failure).
start_simulator "$cli" run.T --seed 5 --count 2000 --rate 70 2>run.sim.err
tarvo_start "$cli" monitor --config station.conf --weather-timing 1000 --log run.L --journal run.jsonl \
  --http 0 "$sim_pty" >run.out 2>run.err
mon_pid=$tarvo_pid
await "the map's address" file_has run.err 'map at http://'
map=$(grep -o 'map at http://[^ ,]*' run.err | head -n 1 | cut -c 8-)
# Each service refused or failed more than once, Windguru held back after its 429.
counted() {
  fetch "$python" "${map%/}/api/status" >status.api && "$python" - "$station" <<'PY'
import json, sys
routes = {r["service"]: r for r in json.load(open("status.api")).get("weather", [])}
w, g, u = routes["windy"], routes["windguru"], routes["wunderground"]
sys.exit(0 if w["refused"] >= 3 and u["failed"] >= 2 and g["refused"] == 1 else 1)
PY
}
await "/api/status to count repeated refusals and failures" counted
fetch "$python" "${map%/}/metrics" >status.metrics
tarvo_wait -t 120 "$sim_pid" "simulate"
# Receiving went on: every line the receiver sent is in the log.
await_log_of run.T run.L
tarvo_stop "$mon_pid" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"

"$python" - "$station" "$closed" <<'PY' || fail "the status or the metrics"
import json, sys
station, closed = sys.argv[1], sys.argv[2]
routes = {r["service"]: r for r in json.load(open("status.api"))["weather"]}
metrics = open("status.metrics").read()
bad = []
def expect(ok, what):
    if not ok: bad.append(what)
w, g, u = routes["windy"], routes["windguru"], routes["wunderground"]
expect(w["last_answer"].startswith("HTTP 401 Provided password is invalid"), f"windy: {w['last_answer']}")
expect(g["last_answer"].startswith("HTTP 429"), f"windguru: {g['last_answer']}")
expect(f"127.0.0.1:{closed}" in u["last_answer"] and "?" not in u["last_answer"], f"wunderground: {u['last_answer']}")
for r in routes.values():
    expect(r["station"] == station and r["sent"] == 0 and r["last_measured_ms"] is None, f"{r}")
# Fetched a moment after the status: as many, or more.
for name, service, least, most in (("refused", "windy", w["refused"], 1e9), ("refused", "windguru", 1, 1),
                                   ("failed", "wunderground", u["failed"], 1e9)):
    label = f'tarvo_weather_{name}_total{{station="{station}",service="{service}"}} '
    values = [int(l[len(label):]) for l in metrics.splitlines() if l.startswith(label)]
    expect(len(values) == 1 and least <= values[0] <= most, f"/metrics: {label}{values}")
for b in bad: print(b)
sys.exit(1 if bad else 0)
PY

# retry_after held Windguru's next report back: one request while Windy's
# were refused again and again.
[[ "$(grep -c '"/limit/windguru"' standin/requests.jsonl)" == 1 ]] || fail "Windguru asked again before retry_after"
(($(grep -c '"/refuse/windy"' standin/requests.jsonl) >= 3)) || fail "Windy was not asked again"

# Said once each, however often.
for said in "$station to windy (f07f453a): refused: HTTP 401" \
  "$station to windguru (club_forclaz): too soon: HTTP 429" \
  "$station to wunderground (IFORCL12): failed: " "uploads paused after a failure"; do
  n=$(grep -cF -- "$said" run.err || true)
  [[ "$n" == 1 ]] || fail "'$said' said $n times"
done

no_secret_in "$secret_windy $secret_guru $secret_wu" run.out run.err run.jsonl run.L status.api status.metrics
echo PASS
