#!/usr/bin/env bash
# "Trying the station without a receiver" in docs/station.md, run as
# written: the section's commands are taken from the page and run by this
# shell, with stand-ins for what needs a booted system.
#   - `sudo -u tarvo COMMAND` runs COMMAND as a user of its own with no
#     privileges, in its group and dialout, with tarvo-cli on its PATH; it
#     is started in the background (the simulator and socat run until they
#     are ended), and a trailing `&` on the page is taken as said;
#   - `sudo systemctl restart tarvo-station` ends the station this test
#     started, if any, and runs the unit's ExecStart as that user in its
#     state folder, as the service would;
#   - /var/lib/tarvo is a folder of the test's; the settings are the
#     package's example with the port the page says to put in.
# Each time, the station's daily journal grows with the simulator's lines.
#
# Needs root (to take another user's identity), setpriv and socat; skipped
# (77) without them.
#
# usage: station_try_test.sh TARVO_CLI SOURCE_DIR WORK_DIR
set -uo pipefail
cli=$1
source_dir=$2
work=$3
# shellcheck source=../../../scripts/lib/processes.sh
source "$source_dir/scripts/lib/processes.sh"

if ((EUID != 0)) || ! command -v setpriv >/dev/null || ! command -v socat >/dev/null; then
  echo "SKIP: needs root, setpriv and socat"
  exit 77
fi
dialout=$(getent group dialout | cut -d: -f3)
[[ -n "$dialout" ]] || {
  echo "SKIP: no dialout group"
  exit 77
}
uid=""
for candidate in $(seq 64980 -1 64900); do
  if ! getent passwd "$candidate" >/dev/null && ! getent group "$candidate" >/dev/null; then
    uid=$candidate
    break
  fi
done
[[ -n "$uid" ]] || fail "no free user id"

rm -rf "$work" && mkdir -p "$work" || exit 1
cd "$work" || exit 1
top=$(mktemp -d)
tarvo_at_exit rm -rf "$top"
chmod 755 "$top"
mkdir -p "$top/bin" "$top/etc" "$top/state"
cp "$cli" "$top/bin/tarvo-cli"
chmod 755 "$top/bin/tarvo-cli"
chown "$uid:$uid" "$top/state"
state=$top/state
settings=$top/etc/station.conf
sed "s|/var/lib/tarvo|$state|g" "$source_dir/docs/station.conf.example" >"$settings"
chmod 644 "$settings"
tarvo_logs=("$work/station.err")

# The section's commands: its indented lines.
page=$source_dir/docs/station.md
mapfile -t steps < <(awk '/^## Trying the station without a receiver/ { on = 1; next }
  /^## / { on = 0 }
  on && /^    / { sub(/^    /, ""); print }' "$page")
((${#steps[@]} == 4)) || fail "the section has ${#steps[@]} commands, not the 4 this test knows: ${steps[*]}"

# as_station COMMAND...: started as the station's user in its state folder;
# its pid in $tarvo_pid.
as_station() {
  tarvo_start setpriv --reuid="$uid" --regid="$uid" --groups="$uid,$dialout" --inh-caps=-all --bounding-set=-all \
    --no-new-privs -- env -i -C "$state" PATH="$top/bin:/usr/bin:/bin" HOME="$state" "$@"
}

station=""
restart_station() {
  [[ -z "$station" ]] || tarvo_stop "$station" "the station, on SIGTERM,"
  local exec_start
  exec_start=$(sed -n 's/^ExecStart=//p' "$source_dir/apps/tarvo-cli/station/tarvo-station.service")
  exec_start=${exec_start//\/usr\/bin\/tarvo-cli/$top/bin/tarvo-cli}
  exec_start=${exec_start//\/etc\/tarvo\/station.conf/$settings}
  # systemd's %S is /var/lib, whose tarvo folder is the test's state folder.
  exec_start=${exec_start//%S\/tarvo/$state}
  local -a command
  read -r -a command <<<"$exec_start"
  as_station "${command[@]}" >/dev/null 2>>"$work/station.err"
  station=$tarvo_pid
}

# The stand-in for sudo: what the page asks of it, and nothing else.
sudo() {
  if [[ "$1" == -u && "$2" == tarvo ]]; then
    shift 2
    as_station "$@"
  elif [[ "$*" == "systemctl restart tarvo-station" ]]; then
    restart_station
  else
    fail "the page runs 'sudo $*', which this test has no stand-in for"
  fi
}

# run STEP: the page's command, with /var/lib/tarvo the test's.
run() {
  local line=${steps[$1]//\/var\/lib\/tarvo/$state}
  line=${line%&}
  eval "$line"
}

set_port() { sed -i "s|^port = .*|port = \"$1\"|" "$settings"; }
journal_lines() { cat "$state"/journal/*.jsonl 2>/dev/null | wc -l; }
has_lines() { (($(journal_lines) >= $1)); }

# --- the simulator's own pseudo-terminal ----------------------------------------

[[ "${steps[0]}" == *"tarvo-cli simulate" ]] || fail "the first command is not the simulator: ${steps[0]}"
run 0 >sim.out 2>sim.err
simulator=$tarvo_pid
await "the simulator's pseudo-terminal" test -s sim.out
port=$(head -n 1 sim.out)
[[ "$port" == /dev/pts/* && -c "$port" ]] || fail "the simulator printed '$port', no pseudo-terminal"
[[ "$(stat -c %u "$port")" == "$uid" ]] || fail "$port does not belong to the station's user"
set_port "$port"
run 1
await "simulated lines in the station's journal" has_lines 20
tarvo_stop "$station" "the station, on SIGTERM,"
((tarvo_status == 0)) || fail "the station exited with $tarvo_status"
station=""
tarvo_stop "$simulator" "the simulator"

# --- a fixed name by socat --------------------------------------------------------

fixed=$(grep -o 'port = "/var/lib/tarvo/[^"]*"' "$page" | tail -n 1 | sed 's/^port = "\(.*\)"$/\1/')
[[ -n "$fixed" ]] || fail "the page names no fixed port"
fixed=${fixed//\/var\/lib\/tarvo/$state}
run 2 2>socat.err
await "socat's links" test -L "$fixed"
run 3 >sim2.out 2>sim2.err
set_port "$fixed"
before=$(journal_lines)
run 1
await "the station on $fixed: more lines in its journal" has_lines $((before + 20))
tarvo_stop "$station" "the station, on SIGTERM,"
((tarvo_status == 0)) || fail "the station on the socat pair exited with $tarvo_status"
echo PASS
