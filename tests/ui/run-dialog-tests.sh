#!/usr/bin/env bash
# Runs the dialog tests under Wine: a private prefix beside the test binary,
# COM3 and COM12 the two ends of a null-modem cable (numbers whose text order
# differs from their numeric order), COM9 mapped to /dev/null (it opens but
# has no line settings), and a virtual display.
#
# Usage: run-dialog-tests.sh TEST.exe [gtest arguments]
set -euo pipefail

test_exe="$(readlink -f "$1")"
shift
work="$(dirname "$test_exe")/dialog-session"

source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
trap tarvo_ui_cleanup EXIT

tarvo_ui_prefix "$work/wineprefix"
# The display first: Wine's desktop process, started with the prefix's first
# program, keeps the display it found then.
tarvo_ui_display
tarvo_wine_ports_pair "$work" cable
tarvo_wine_ports_map "$WINEPREFIX" "COM3=$TARVO_PAIR_A" "COM12=$TARVO_PAIR_B" COM9=/dev/null

export TARVO_TEST_PORT=COM3 TARVO_TEST_FAR_PORT=COM12 TARVO_TEST_BROKEN_PORT=COM9
status=0
wine "$test_exe" "$@" || status=$?
exit "$status"
