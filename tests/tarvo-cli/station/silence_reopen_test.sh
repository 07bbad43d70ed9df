#!/usr/bin/env bash
# --silence-reopen: a receiver that stays plugged in but sends nothing is
# closed and opened again, said on standard error, and what it sends after
# the enable command that follows reaches the daily log and journal.
#
# usage: silence_reopen_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: silence_reopen_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: silence_reopen_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../../scripts/lib/processes.sh
source "$here/../../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
tarvo_logs=(receiver.err mon.err)

tarvo_start python3 "$here/silent_receiver.py" "$work/pty" "$work/enables" 2>receiver.err
receiver=$tarvo_pid
await "the receiver's terminal" test -L "$work/pty"

# 0.01 minutes: 600 ms of silence.
tarvo_start "$cli" monitor --silence-reopen 0.01 --log-dir logs --journal-dir journal "$work/pty" \
  >mon.out 2>mon.err
mon=$tarvo_pid
await "the first line in the log" file_has "logs/$(date -u +%F).log" '^#FNR first'
await "the port opened again" file_has mon.err 'nothing received for [0-9]+\.[0-9] s; the port was opened again'
await "a second enable command" file_lines_at_least enables 2
# The next day's files may have begun meanwhile: look at all of them.
await "the second line in the log" grep -q '^#FNR second' -r logs
await "the second line in the journal" grep -q '"#FNR second"' -r journal
tarvo_stop "$mon" "monitor, on SIGTERM,"
((tarvo_status == 0)) || fail "monitor exited with $tarvo_status"
tarvo_stop "$receiver" "the receiver"

# Each line once, in order, as sent (CR LF in the log).
[[ "$(cat logs/*.log)" == $'#FNR first\r\n#FNR second\r' ]] || fail "the log: $(cat -A logs/*.log)"
[[ "$(cat journal/*.jsonl | grep -c '"line"')" == 2 ]] || fail "the journal: $(cat journal/*.jsonl)"
echo "PASS"
