#!/usr/bin/env bash
# tarvo-cli simulate --device puts the receiver's line settings in force on
# a terminal that had others: raw 8N1 at 115200 with no hardware or software
# flow control, the same settings the serial link uses.
# Usage: simulate_line_settings_test.sh TARVO_CLI WORK_DIR
set -euo pipefail

cli="${1:?usage: simulate_line_settings_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: simulate_line_settings_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
tarvo_logs=("$work/sim.err")

tarvo_start socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" </dev/null >/dev/null 2>&1
await "the pty pair" test -L "$work/b"
device="$(readlink -f "$work/b")"
stty -F "$device" 9600 crtscts cstopb ixon ixoff # a pty takes no parity or cs7
stty -F "$device" -a | grep -q -- " crtscts" || fail "could not set crtscts to begin with"

tarvo_start "$cli" simulate --device "$device" --count 1 >/dev/null 2>"$work/sim.err"
await "the simulator to open $device" file_has "$work/sim.err" "simulated receiver on"
settings="$(stty -F "$device" -a)"
[[ "$settings" == *"speed 115200 baud"* ]] || fail "not at 115200: $settings"
for expected in -crtscts -parenb -cstopb cs8 -ixon -ixoff; do
  tr -s ' ;\n' '\n' <<<"$settings" | grep -qx -- "$expected" || fail "no $expected in force: $settings"
done
echo "PASS"
