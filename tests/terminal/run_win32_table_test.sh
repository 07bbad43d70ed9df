#!/usr/bin/env bash
# tarvo-cli.exe monitor --table under Wine, on a COM port mapped to one end of
# a socat pty pair. Wine's console cannot show the full-screen table (its
# Unix-terminal console garbles cursor moves and passes no keys), so what is
# checked is the Windows side of the seam where Wine is faithful: without a
# console on standard output the table is refused with a reason and exit 2,
# nothing written to standard output, and the port closed again (a second
# run opens it and is refused for the same reason).
set -euo pipefail

cli="${1:?usage: run_win32_table_test.sh TARVO_CLI_EXE WORK_DIR}"
work="${2:?usage: run_win32_table_test.sh TARVO_CLI_EXE WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
rm -f "$work"/run.*

tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"
tarvo_logs=("$work/run.err")

tarvo_wine_prefix_ensure "$prefix"
tarvo_wine_ports_pair "$work" cable
tarvo_wine_ports_map "$prefix" "COM10=$TARVO_PAIR_B"
# shellcheck disable=SC2031  # set here for every Wine command below
export WINEPREFIX="$prefix"

for run in 1 2; do
  status=0
  wine "$cli" monitor --table --station 45.8,6.2 --log "$work/run.log" COM10 \
    >"$work/run.out" 2>"$work/run.err" </dev/null || status=$?
  [[ "$status" -eq 2 ]] || fail "run $run: exit $status, not 2"
  grep -q "needs a console" "$work/run.err" || fail "run $run: no reason given"
  [[ ! -s "$work/run.out" ]] || fail "run $run: wrote to standard output: $(cat "$work/run.out")"
done
echo "PASS"
