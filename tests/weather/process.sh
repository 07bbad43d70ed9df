# shellcheck shell=bash
# shellcheck disable=SC2154  # tarvo_pid, sim_pid, sim_pty: scripts/lib/processes.sh's
# What the weather gateway's process tests share. Source it after
# scripts/lib/processes.sh, in the test's own folder:
#   weather_standin PYTHON [--tls]
#       standin_server.py in ./standin (127.0.0.1 only), ended at exit; its
#       port in $standin_port
#   weather_stations CLI PYTHON
#       a short simulator run through monitor names the simulator's weather
#       stations (their addresses are drawn from the seed): $takeoff reports
#       wind and pressure, $landing wind without pressure
#   fetch PYTHON URL
#       the body of URL on standard output
#   no_secret_in "SECRET..." FILE...
#       fail when a file holds one of the (space-separated) secrets

weather_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

weather_standin() {
  mkdir -p standin
  tarvo_start "$1" "$weather_here/standin_server.py" standin "${@:2}" 2>standin.err
  await "the stand-in's port" file_size_at_least standin/port 1
  # shellcheck disable=SC2034  # for the caller
  standin_port=$(cat standin/port)
}

weather_stations() {
  local cli="$1" python="$2"
  start_simulator "$cli" pre.T --seed 5 --count 300 --full-rate 2>pre.sim.err
  tarvo_start "$cli" monitor --log pre.L --journal pre.jsonl --format json "$sim_pty" >pre.out 2>pre.err
  local pre_pid=$tarvo_pid
  tarvo_wait -t 60 "$sim_pid" "pre: simulate"
  await_log_of pre.T pre.L
  tarvo_stop "$pre_pid" "pre: monitor"
  read -r takeoff landing < <("$python" - <<'PY'
import json
take = land = None
for line in open("pre.jsonl"):
    r = json.loads(line)
    if r.get("frame") == "service" and "wind_speed_kmh" in r:
        if "pressure_hpa" in r: take = take or r["src"]
        else: land = land or r["src"]
print(take, land)
PY
)
  [[ "$takeoff" != None && "$landing" != None ]] || fail "no weather stations in the simulator's traffic"
}

fetch() {
  "$1" -c 'import sys, urllib.request; sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())' "$2"
}

no_secret_in() {
  local secret
  for secret in $1; do
    if grep -rlF -- "$secret" "${@:2}"; then fail "a secret in the run's output"; fi
  done
}
