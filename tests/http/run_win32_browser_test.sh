#!/usr/bin/env bash
# tarvo-cli.exe monitor --http under Wine serves the live map to the native
# headless Chromium: the simulator (tarvo-cli.exe simulate) sends on COM2, the
# monitor receives on COM10, the two ends of a null-modem pair of ptys in a
# prefix of its own. The page shows the simulated aircraft, offline, and
# sends a message through the module: refused without the token, sent with it.
# Usage: run_win32_browser_test.sh TARVO_CLI_EXE WORK_DIR
set -euo pipefail

cli="${1:?usage: run_win32_browser_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_browser_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=browser_env.sh
source "$here/browser_env.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.* "$work"/*.png "$work/send.token"
tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.sim-err" "$work/run.mon-err")

# shellcheck disable=SC2154 # set by browser_env.sh
browser_env_ready "$work" "$here" || fail "$browser_env_error"
tarvo_wine_ports_cable "$prefix" "$work" COM2 COM10

tarvo_start wine "$cli" simulate --device COM2 --seed 6 --rate 20 --transcript "$work/run.T" 2>"$work/run.sim-err"
tarvo_start wine "$cli" monitor --log "$work/run.L" --station 45.85,6.25 --http 127.0.0.1:0 \
  --http-send --http-send-token-file "$work/send.token" COM10 \
  >"$work/run.out" 2>"$work/run.mon-err"
monitor=$tarvo_pid

await "the monitor to print the map's address" file_has "$work/run.mon-err" 'http://'
url=$(grep -o 'http://[^ ]*' "$work/run.mon-err" | head -n 1)
url=${url%$'\r'}

check traffic "$url" "$work/wine" || fail "the page served by tarvo-cli.exe"
await "the token file" file_size_at_least "$work/send.token" 64
check send "$url" "$work/wine-sending" "$(head -n 1 "$work/send.token" | tr -d '\r')" ||
  fail "sending from the page served by tarvo-cli.exe"
await "the page's message in the simulator's transcript" \
  grep -qx '#FNT 3,0,0,0,0,14,003C623E4C616E64696E673C2F623E2061742035' "$work/run.T"

tarvo_stop -INT "$monitor" "the monitor, on Ctrl-C," # Wine passes it on as Ctrl-C
[[ "$tarvo_status" -eq 0 ]] || fail "monitor exited with $tarvo_status"
[[ ! -e "$work/send.token" ]] || fail "the token file outlived the run"
echo "PASS (screenshots in $work)"
