#!/usr/bin/env bash
# The station's own weather (--weather-file, an "own" route) to the three
# services over TLS, through tarvo-cli monitor --config, to the stand-in
# (standin_server.py --tls, 127.0.0.1 only) whose authority the section's
# ca-file names: each new write of the file is one upload per service, its
# values in each service's units and its write time as the measurement's.
# Then the same without ca-file: the certificate is not trusted, said once
# per route, nothing reaches the stand-in, and the run ends cleanly. No
# secret in any output.
# Usage: own_weather_tls_test.sh TARVO_CLI WORK_DIR PYTHON
set -euo pipefail

cli="${1:?usage: own_weather_tls_test.sh TARVO_CLI WORK_DIR PYTHON}"
work="${2:?usage: own_weather_tls_test.sh TARVO_CLI WORK_DIR PYTHON}"
python="${3:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=process.sh
source "$here/process.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
on_fail() {
  local f
  for f in *.err standin/requests.jsonl; do
    [[ -s "$f" ]] && { echo "--- $f"; tail -n 30 "$f"; }
  done
}

weather_standin "$python" --tls
base="https://127.0.0.1:$standin_port"

secret_windy="windy-Own7-secret"
secret_guru="guru-Own8-secret"
secret_wu="wu-Own9-secret"
umask 077
printf '%s\n' "$secret_windy" >windy.secret
printf '%s\n' "$secret_guru" >guru.secret
printf '%s\n' "$secret_wu" >wu.secret
section() {
  cat <<CONF
[weather]
windy = ["own f07f453a $work/windy.secret"]
windguru = ["own club_own $work/guru.secret"]
wunderground = ["own IOWN12 $work/wu.secret"]
windy-url = "$base/ok/windy"
windguru-url = "$base/ok/windguru"
wunderground-url = "$base/ok/updateweatherstation.php"
CONF
}
{ section; echo "ca-file = \"$work/standin/ca.pem\""; } >trusted.conf
section >untrusted.conf

# The weather as a sensor script writes it: whole, then renamed into place.
# Wind 18 km/h gusting 29 from 225°, ...
write_own() { printf '%s\n' "$1" >own.tmp && mv own.tmp own.json; }
write_own '{"lat":45.81,"lon":6.25,"wind_heading_deg":225,"wind_speed_kmh":18,"wind_gust_kmh":29,
"temp_c":12.5,"humidity_pct":64,"pressure_hpa":1012.5}'

# Each upload of the stand-in as "service measured values...", one per line.
cat >uploads.py <<'PY'
import json, sys, urllib.parse, datetime
for line in open(sys.argv[1]):
    r = json.loads(line)
    q = dict(urllib.parse.parse_qsl(r["query"]))
    if r["path"] == "/ok/windy":
        assert r["headers"].get("authorization") == "Bearer " + sys.argv[2], "windy: no Bearer password"
        print("windy", q["id"], q["ts"], q["wind"], q["gust"], q["winddir"], q["temp"], q["humidity"], q["pressure"])
    elif r["path"] == "/ok/windguru":
        print("windguru", q["uid"], q["unixtime"], q["wind_avg"], q["wind_max"], q["wind_direction"],
              q["temperature"], q["rh"], q["mslp"])
    else:
        t = datetime.datetime.strptime(q["dateutc"], "%Y-%m-%d %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
        print("wunderground", q["ID"], int(t.timestamp()), q["windspeedmph"], q["windgustmph"], q["winddir"],
              q["tempf"], q["humidity"], q["baromin"])
PY
uploads() { "$python" uploads.py standin/requests.jsonl "$secret_windy"; }
uploads_at_least() { [[ -f standin/requests.jsonl ]] && (($(uploads | wc -l) >= $1)); }
past_second() { (($(date +%s) > $1)); }

start_simulator "$cli" run.T --seed 5 --count 100000 --rate 20 2>run.sim.err
tarvo_start "$cli" monitor --config trusted.conf --weather-file own.json --weather-timing 1000 --log run.L \
  --status-file status.json "$sim_pty" >run.out 2>run.err
mon_pid=$tarvo_pid
await "the first write's uploads" uploads_at_least 3
first=$(stat -c %Y own.json)
# A second write, a second later: its values, its time.
await "a second after the first write" past_second "$first"
write_own '{"wind_heading_deg":90,"wind_speed_kmh":36,"wind_gust_kmh":40,"temp_c":-2,"humidity_pct":91,
"pressure_hpa":998}'
second=$(stat -c %Y own.json)
await "the second write's uploads" uploads_at_least 6
own_sent_all() { "$python" -c 'import json, sys
r = json.load(open("status.json")).get("weather", [])
sys.exit(0 if len(r) == 3 and all(x["station"] == "own" and x["sent"] == 2 for x in r) else 1)'; }
await "the status to count two uploads a service" own_sent_all
tarvo_stop "$mon_pid" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
tarvo_stop "$sim_pid" "simulate"

# Exactly one upload per service and write (none repeated while the file
# stands), the values in each service's units, the write time as sent.
uploads >got.lines || fail "an upload's password not as Windy asks"
sort got.lines >got
sort >want <<WANT
windy f07f453a $first 5.0 8.1 225 12.5 64 101250
windguru club_own $first 9.7 15.7 225 12.5 64 1012.5
wunderground IOWN12 $first 11.2 18.0 225 54.5 64 29.90
windy f07f453a $second 10.0 11.1 90 -2.0 91 99800
windguru club_own $second 19.4 21.6 90 -2.0 91 998.0
wunderground IOWN12 $second 22.4 24.9 90 28.4 91 29.47
WANT
diff want got || fail "the own weather's uploads differ"

# Without the stand-in's authority: not trusted, said once a route. The
# file's last write is a measurement of minutes ago, sent again.
: >standin/requests.jsonl
start_simulator "$cli" run2.T --seed 5 --count 100000 --rate 20 2>run2.sim.err
tarvo_start "$cli" monitor --config untrusted.conf --weather-file own.json --weather-timing 1000 --log run2.L \
  --status-file status2.json "$sim_pty" >run2.out 2>run2.err
mon_pid=$tarvo_pid
for id in f07f453a club_own IOWN12; do
  await "$id's refusal of the certificate" file_has run2.err "own to [a-z]+ \\($id\\): failed: certificate not trusted"
done
tarvo_stop "$mon_pid" "monitor without the authority, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor without the authority exited with $tarvo_status"
[[ "$(grep -c 'certificate not trusted' run2.err)" == 3 ]] || fail "the certificate's refusal not said once a route"
[[ ! -s standin/requests.jsonl ]] || fail "a request reached the stand-in without a trusted certificate"
tarvo_stop "$sim_pid" "simulate"

no_secret_in "$secret_windy $secret_guru $secret_wu" run.out run.err run2.out run2.err run.L run2.L
echo PASS
