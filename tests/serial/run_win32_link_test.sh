#!/usr/bin/env bash
# Runs the Win32 serial link test under Wine in a prefix of its own whose COM
# ports are mapped to pseudo-terminals:
#   COM2 and COM10   the two ends of one null-modem pair (two-digit on purpose)
#   COM7             /dev/null, which opens but has no comm state
#   COM5             a directory, which Wine refuses with access denied (5)
#   COM8             a Unix socket, which fails to open with another error
# plus whatever serial devices of this machine Wine maps by itself.
# Usage: run_win32_link_test.sh TEST_EXE WORK_DIR [gtest arguments...]
set -euo pipefail

exe="${1:?usage: run_win32_link_test.sh TEST_EXE WORK_DIR}"
work="${2:?usage: run_win32_link_test.sh TEST_EXE WORK_DIR}"
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$here/../../scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

prefix="$work/wineprefix"
mkdir -p "$work"
tarvo_at_exit tarvo_wine_ports_cleanup "$prefix"

tarvo_wine_prefix_ensure "$prefix"
tarvo_wine_ports_pair "$work" cable
mkdir -p "$work/directory"
tarvo_wine_ports_socket "$work/socket"
tarvo_wine_ports_map "$prefix" "COM2=$TARVO_PAIR_A" "COM10=$TARVO_PAIR_B" "COM7=/dev/null" \
  "COM5=$work/directory" "COM8=$work/socket"

expected="$(tarvo_wine_ports_openable "$prefix" | paste -sd, -)"
unmapped="$(tarvo_wine_ports_unmapped "$prefix")"
echo "expected from probe: $expected; unmapped: $unmapped"
export TARVO_EXPECTED_PORTS="$expected"
export TARVO_LINK_PORT=COM2 TARVO_FAR_PORT=COM10 TARVO_NULL_PORT=COM7 TARVO_UNMAPPED_PORT="$unmapped"
export TARVO_DENIED_PORT=COM5 TARVO_OTHER_ERROR_PORT=COM8
# shellcheck disable=SC2031  # set here for every Wine command below
export WINEPREFIX="$prefix"
# WINEPREFIX and the variables above reach the test through the environment;
# in the background, so that a time-out's TERM reaches the cleanup at once.
tarvo_start wine "$exe" "$@"
tarvo_wait -t 600 "$tarvo_pid" "the link test"
exit "$tarvo_status"
