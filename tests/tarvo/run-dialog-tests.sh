#!/usr/bin/env bash
# Runs the dialog tests under Wine: a private prefix beside the test binary,
# COM3 and COM12 the two ends of a null-modem cable (numbers whose text order
# differs from their numeric order), COM9 mapped to /dev/null (it opens but
# has no line settings), and a virtual display.
#
# With --no-ports, COM1..COM32 all lead to a directory, which never opens, (Wine then gives the
# machine's own serial devices numbers above 32), and only the NoPorts tests
# run.
#
# Usage: run-dialog-tests.sh [--no-ports] TEST.exe [gtest arguments]
set -euo pipefail

no_ports=0
if [[ "${1:-}" == --no-ports ]]; then
  no_ports=1
  shift
fi
test_exe="$(readlink -f "$1")"
shift
work="$(dirname "$test_exe")/dialog-session"
# The prefix sits where scripts/test looks for prefixes to end.
prefix="$(dirname "$test_exe")/wine-dialog"
if ((no_ports)); then
  work+="-no-ports"
  prefix+="-no-ports"
fi
tarvo_ui_work="$work"

# shellcheck source=session.sh
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

tarvo_ui_prefix "$prefix"
# The display first: Wine's desktop process, started with the prefix's first
# program, keeps the display it found then.
tarvo_ui_display
if ((no_ports)); then
  # A directory: a port that exists but never opens.
  mkdir -p "$work/not-a-device"
  mappings=()
  for ((n = 1; n <= 32; n++)); do
    mappings+=("COM$n=$work/not-a-device")
  done
  tarvo_wine_ports_map "$WINEPREFIX" "${mappings[@]}"
  tarvo_start wine "$test_exe" --gtest_filter='NoPorts.*' "$@"
else
  tarvo_wine_ports_pair "$work" cable
  tarvo_wine_ports_map "$WINEPREFIX" "COM3=$TARVO_PAIR_A" "COM12=$TARVO_PAIR_B" COM9=/dev/null
  export TARVO_TEST_PORT=COM3 TARVO_TEST_FAR_PORT=COM12 TARVO_TEST_BROKEN_PORT=COM9
  tarvo_start wine "$test_exe" --gtest_filter='-NoPorts.*' "$@"
fi
# In the background, so that a time-out's TERM reaches the cleanup at once.
tarvo_wait -t 600 "$tarvo_pid" "the dialog tests"
exit "$tarvo_status"
