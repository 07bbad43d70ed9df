#!/usr/bin/env bash
# The one live loop, seen in a real terminal (tmux on its own socket): q
# quits `follow --table` and `replay --table` as the status line says, and
# the table and the map show one traffic state, so a help call acknowledged
# with a in the table is acknowledged in the map's /api/snapshot too.
# Usage: live_loop_tmux_test.sh TARVO_CLI WORK_DIR
set -euo pipefail

cli="${1:?usage: live_loop_tmux_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: live_loop_tmux_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
socket="tarvo-live-loop-$$"

cleanup() {
  tarvo_end_processes
  tmux -L "$socket" kill-server 2>/dev/null || true
}
trap cleanup EXIT

screen() { tmux -L "$socket" capture-pane -p -t live; }
pane() { tmux -L "$socket" display-message -p -t live "$1"; }
shows() { screen | grep -q -- "$1"; }
hides() { ! screen | grep -q -- "$1"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen" >&2
  screen >&2 || true
  local f
  for f in *.err; do
    [[ -s "$f" ]] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# run NAME ARGS...: tarvo-cli in the pane's shell; its pid in NAME.pid (ended
# by the cleanup if still there), its exit status in NAME.status.
run() {
  local name="$1"
  shift
  tmux -L "$socket" send-keys -t live \
    "sh -c 'echo \$\$ >$name.pid; exec \"\$0\" \"\$@\"' '$cli' $* 2>$name.err; echo exit=\$? >$name.status" Enter
  await "$name to start" test -s "$name.pid"
  pids+=("$(cat "$name.pid")")
  await "$name: the table" shows 'ADDRESS.*NAME'
}

# quits NAME: q ends it with 0 and leaves the terminal as it was.
quits() {
  tmux -L "$socket" send-keys -t live q
  await "$1 to end after q" test -s "$1.status"
  [[ "$(cat "$1.status")" == "exit=0" ]] || fail "$1: ended with $(cat "$1.status") after q"
  [[ "$(pane '#{alternate_on}')" == 0 ]] || fail "$1: still on the alternate screen"
  tmux -L "$socket" send-keys -t live "clear" Enter
}

tmux -L "$socket" -f /dev/null new-session -d -s live -c "$work" -x 120 -y 30 "env PS1='$ ' sh" ||
  fail "tmux did not start"

# A log with a call for help in it, and a free port for the map.
distress='#FNF FC,1A2B,1,0,7,7,8B4741138D04E1'
printf '%s\r\n' '#FNF 20,C9E,1,0,1,B,601A43330F06B094140540' "$distress" >tarvo.log
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The map's snapshot, over bash's own TCP connection: cheap enough to poll.
snapshot() {
  local connection
  exec {connection}<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET /api/snapshot HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$port" >&"$connection"
  timeout 2 cat <&"$connection"
  exec {connection}<&-
}
map_says() { snapshot | grep -q -- "$1"; }
# The map answers, and no entry of it calls for help any more.
map_clear() {
  local answer
  answer=$(snapshot) && [[ "$answer" == *'"entries"'* && "$answer" != *'"help":true'* ]]
}

run follow follow --table --http "127.0.0.1:$port" tarvo.log
await "follow: the help call in the table" shows 'HELP CALLS: 1'
await "follow: the help call on the map" map_says '"help":true'
tmux -L "$socket" send-keys -t live a
await "follow: a to clear the table's alarm" hides 'HELP CALLS'
await "follow: a to reach the map" map_clear
shows 'q quit' || fail "follow: the status line does not offer q"
quits follow

# A replay slow enough never to end by itself.
printf '{"time":"2026-12-13T10:00:00Z","line":"%s"}\n{"time":"2026-12-13T12:00:00Z","line":"%s"}\n' \
  "$distress" "$distress" >day.jsonl
run replay replay --table --speed 0.5 day.jsonl
await "replay: the help call" shows 'HELP CALLS: 1'
quits replay

echo PASS
