#!/usr/bin/env bash
# tarvo-cli.exe monitor --http under Wine serves the live map to the native
# headless Chromium: the simulator (tarvo-cli.exe simulate) sends on COM2, the
# monitor receives on COM10, the two ends of a null-modem pair of ptys in a
# prefix of its own. The page shows the simulated aircraft, offline.
# Usage: run_win32_browser_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_browser_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_browser_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=browser_env.sh
source "$here/browser_env.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.* "$work"/*.png

cleanup() {
  tarvo_end_processes
  tarvo_wine_ports_cleanup "$prefix"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work/run.sim-err" "$work/run.mon-err"; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# shellcheck disable=SC2154 # set by browser_env.sh
browser_env_ready "$work" "$here" || fail "$browser_env_error"
tarvo_wine_prefix_ensure "$prefix"
tarvo_wine_ports_pair "$work" cable
tarvo_wine_ports_map "$prefix" "COM2=$TARVO_PAIR_A" "COM10=$TARVO_PAIR_B"
# shellcheck disable=SC2031 # set here, in this shell, for the wine commands below
export WINEPREFIX="$prefix" WINEDEBUG=-all

wine "$cli" simulate --device COM2 --seed 6 --rate 20 --transcript "$work/run.T" 2>"$work/run.sim-err" &
simulator=$!
pids+=("$simulator")
wine "$cli" monitor --log "$work/run.L" --station 45.85,6.25 --http 127.0.0.1:0 COM10 \
  >"$work/run.out" 2>"$work/run.mon-err" &
monitor=$!
pids+=("$monitor")

url=""
for ((tries = 0; tries < 300; tries++)); do
  url=$(grep -o 'http://[^ ]*' "$work/run.mon-err" | head -n 1 || true)
  [[ -n "$url" ]] && break
  sleep 0.1
done
[[ -n "$url" ]] || fail "monitor printed no map address"
url=${url%$'\r'}

check traffic "$url" "$work/wine" || fail "the page served by tarvo-cli.exe"

kill -INT "$monitor"
status=0
wait "$monitor" || status=$?
[[ "$status" -eq 0 ]] || fail "monitor exited with $status"
echo "PASS (screenshots in $work)"
