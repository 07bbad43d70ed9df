#!/usr/bin/env bash
# The station's command line run as the service runs it: as a user of its
# own with no privileges (no capabilities, no_new_privs), in dialout and
# nothing else, in its state folder, against the simulator on a
# pseudo-terminal given the permissions of a USB serial port (root:dialout,
# 0660), with the settings example as its --config (the port and the state
# folder changed to the test's). Every frame line sent reaches the daily
# journal, which decodes again; the files belong to that user. Without
# dialout the port does not open.
#
# Needs root (to take another user's identity) and setpriv; skipped (77)
# without them.
#
# usage: station_user_test.sh TARVO_CLI SOURCE_DIR WORK_DIR
set -uo pipefail
cli=$1
source_dir=$2
work=$3
# shellcheck source=../../../scripts/lib/processes.sh
source "$source_dir/scripts/lib/processes.sh"

fail() {
  echo "FAIL: $*" >&2
  for file in "$work"/*.err; do
    [[ -s "$file" ]] && { echo "--- $file" >&2; cat "$file" >&2; }
  done
  exit 1
}

if ((EUID != 0)) || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root and setpriv"
  exit 77
fi
dialout=$(getent group dialout | cut -d: -f3)
[[ -n "$dialout" ]] || {
  echo "SKIP: no dialout group"
  exit 77
}

# A user and group id no account has, as the package's system user would be.
uid=""
for candidate in $(seq 64990 -1 64900); do
  if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null; then
    uid=$candidate
    break
  fi
done
[[ -n "$uid" ]] || fail "no free user id"

rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
trap 'exit 1' INT TERM

# The program where the package puts it, outside any folder the user may not
# enter; the state folder as systemd makes it for the unit.
top=$(mktemp -d)
trap 'tarvo_end_processes; rm -rf "$top"' EXIT
chmod 755 "$top"
mkdir -p "$top/bin" "$top/state"
cp "$cli" "$top/bin/tarvo-cli"
chmod 755 "$top/bin/tarvo-cli"
chown "$uid:$uid" "$top/state"
state=$top/state

# as_station GROUPS COMMAND...: COMMAND as the station's user, in its state
# folder. It replaces the shell it runs in: call it in a subshell, `(...)` or
# `&`, so that $! is the command itself.
as_station() {
  local groups=$1
  shift
  cd "$state" || exit 1
  exec setpriv --reuid="$uid" --regid="$uid" --groups="$groups" --inh-caps=-all --bounding-set=-all \
    --no-new-privs -- env -i PATH=/usr/bin:/bin HOME="$state" "$@"
}

# start_simulator NAME COUNT: a simulator on a pseudo-terminal with a serial
# port's owner and mode; its path in $port.
start_simulator() {
  "$cli" simulate --seed 5 --rate 2000 --count "$2" --transcript "$1.T" >"$1.path" 2>"$1-sim.err" &
  sim=$!
  pids+=("$sim")
  await "$1: the simulator's port" test -s "$1.path"
  port=$(head -n 1 "$1.path")
  [[ -c "$port" ]] || fail "$1: '$port' is no terminal device"
  chown root:dialout "$port" || fail "cannot hand the port to dialout"
  chmod 660 "$port" || fail "cannot set the port's mode"
}

# The settings example, readable by the station, with the test's port and
# state folder.
settings() {
  mkdir -p "$top/etc"
  sed -e "s|^port = .*|port = \"$port\"|" -e "s|/var/lib/tarvo|$state|g" \
    "$source_dir/docs/station.conf.example" >"$top/etc/station.conf"
  chmod 644 "$top/etc/station.conf"
  grep -q "^port = \"$port\"" "$top/etc/station.conf" || fail "the example sets no port"
}

# The daily files, whichever days the run covered.
journal_lines() { cat "$state"/journal/*.jsonl 2>/dev/null | wc -l; }
has_lines() { (($(journal_lines) >= $1)); }

# --- in dialout: the station runs ------------------------------------------

start_simulator ok 400
settings
# The unit's command line.
as_station "$dialout" "$top/bin/tarvo-cli" monitor --config "$top/etc/station.conf" \
  >ok-monitor.out 2>ok-monitor.err &
monitor=$!
pids+=("$monitor")
# The simulator ends once the monitor has taken every line; the monitor
# then records them.
wait "$sim" || fail "the simulator exited with $?"
expected=$(grep -c '^#' ok.T)
((expected >= 400)) || fail "the simulator sent only $expected lines"
await "all $expected lines in the journal" has_lines "$expected"
kill -TERM "$monitor"
wait "$monitor"
status=$?
((status == 0)) || fail "monitor exited with $status on SIGTERM"

cat "$state"/journal/*.jsonl >journal.jsonl
python3 "$source_dir/tests/tarvo-cli/check_journal.py" --times journal.jsonl ok.T \
  || fail "the journal is not what was sent"
(as_station "$dialout" "$top/bin/tarvo-cli" decode --format json journal) >decoded.jsonl 2>decode.err \
  || fail "the station's user cannot decode its journal folder"
cmp -s decoded.jsonl journal.jsonl || fail "the journal decodes to other records"
crlf_copy ok.T ok.T.crlf
cat "$state"/log/*.log >log.all
cmp -s <(grep -a '^#' ok.T.crlf) log.all || fail "the daily logs are not what was sent"
for file in "$state"/journal/*.jsonl "$state"/log/*.log; do
  [[ "$(stat -c %u "$file")" == "$uid" ]] || fail "$file does not belong to the station's user"
done

# --- without dialout: the port does not open ---------------------------------

start_simulator denied 10
(as_station "$uid" "$top/bin/tarvo-cli" monitor --log denied.log "$port") >denied.out 2>denied-monitor.err
status=$?
((status == 1)) || fail "without dialout, monitor exited with $status, not 1"
grep -q "Permission denied" denied-monitor.err || fail "without dialout: $(cat denied-monitor.err)"
echo PASS
