#!/usr/bin/env bash
# Nothing stale goes to the live network: `follow --ogn` of a log that holds
# lines from before the follower's start sends only the lines that arrive
# after it, to the stand-in APRS-IS server (aprs_server.py, 127.0.0.1 only).
# Usage: follow_uplink_test.sh TARVO_CLI WORK_DIR PYTHON
set -euo pipefail

cli="${1:?usage: follow_uplink_test.sh TARVO_CLI WORK_DIR PYTHON}"
work="${2:?usage: follow_uplink_test.sh TARVO_CLI WORK_DIR PYTHON}"
python="${3:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
trap tarvo_end_processes EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in follow.err server.rec server.events; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

"$python" "$here/aprs_server.py" --port-file port --record server.rec --events server.events --keepalive 1 \
  2>server.err &
pids+=("$!")
await "the server's port" test -s port

# Heard before the follower started: a paraglider with online tracking and
# a name, both of which the uplink would send.
printf '%s\r\n' '#FNF 20,C9E,1,0,1,B,601A43330F06B094140540' '#FNF 11,2B5,1,0,2,3,42656E' >tarvo.log
"$cli" follow --ogn TARVO1 --station 46.5,7.25,1200 --aprs-server "127.0.0.1:$(cat port)" --ogn-interval 0 \
  --format json tarvo.log >follow.out 2>follow.err &
follower=$!
pids+=("$follower")
await "the old lines read" grep -qs '"line":"#FNF 11,2B5' follow.out
await "the login" grep -qs 'logged in to 127.0.0.1' follow.err

# Arrived after the start: sent.
printf '%s\r\n' '#FNF 20,C9F,1,0,1,B,601A43330F06B094140540' '#FNF 11,2B6,1,0,2,3,42656E' >>tarvo.log
await "the new position at the server" grep -q 'FNT200C9F>' server.rec
await "the new name at the server" grep -q 'FNT1102B6>' server.rec
# Queued before the new ones had they been queued at all.
grep -q 'FNT200C9E>\|FNT1102B5>' server.rec && fail "lines from before the start were sent"

kill -INT "$follower"
status=0
wait "$follower" || status=$?
[[ "$status" -eq 0 ]] || fail "follow exited with $status"
# The old lines were read all the same: the other outputs show them.
grep -q '"line":"#FNF 20,C9E' follow.out || fail "the old lines did not reach the output"
echo PASS
