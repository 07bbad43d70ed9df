#!/usr/bin/env bash
# The station's files as the package installs them, checked by the programs
# that read them on a station:
#   - systemd-analyze verify accepts tarvo-station.service without a single
#     warning (an unknown key or a bad value is only a warning to systemd);
#   - its offline security review gives the exposure docs/station.md
#     states, 1.5 at most (the hardening is there and works together);
#   - it is not restarted on the exit status of a refused setting, and is
#     on that of a port that does not open;
#   - the package's postinst, run for a root folder (DPKG_ROOT), makes the
#     user that the unit names, a system user without a login, whose home is
#     the unit's state folder, in every group the unit asks for;
#   - the settings example parses as TOML, commented examples included, and
#     `tarvo-cli monitor --config` takes every setting in it; its commented
#     [weather] section is read whole.
#
# usage: station_files_test.sh TARVO_CLI SOURCE_DIR WORK_DIR
set -uo pipefail
cli=$1
source_dir=$2
work=$3
unit_file=$source_dir/apps/tarvo-cli/station/tarvo-station.service
example=$source_dir/docs/station.conf.example

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# unit_value KEY: the unit's last value for KEY.
unit_value() { sed -n "s/^$1=//p" "$unit_file" | tail -n 1; }

# --- systemd-analyze ----------------------------------------------------------

# A root folder as the package leaves it: the system's own units beside ours
# (verify follows the unit's dependencies), and a tarvo-cli where ExecStart
# looks for it.
root=$work/root
mkdir -p "$root/usr/lib/systemd" "$root/usr/bin" "$root/usr/lib/sysusers.d" "$root/etc"
cp -r /usr/lib/systemd/system "$root/usr/lib/systemd/system"
cp "$unit_file" "$root/usr/lib/systemd/system/tarvo-station.service"
exec_start=$(unit_value ExecStart)
program=${exec_start%% *}
[[ "$program" == /usr/bin/tarvo-cli ]] || fail "ExecStart runs '$program', not /usr/bin/tarvo-cli"
cp "$cli" "$root$program"

# Started once tarvo-cli says it is ready, restarted when it stops saying it lives.
[[ "$(unit_value Type)" == notify && -n "$(unit_value WatchdogSec)" ]] || fail "the unit is not Type=notify with a watchdog"

# The manual page is the package's; its rendering is checked elsewhere.
systemd-analyze --man=no verify --root="$root" tarvo-station.service >verify.out 2>&1
status=$?
if ((status != 0)) || [[ -s verify.out ]]; then
  cat verify.out >&2
  fail "systemd-analyze verify: exit $status, or warnings above"
fi
# And it does see the unit's faults: an unknown key is reported.
sed 's/^NoNewPrivileges=yes/NoNewPrivilege=yes/' "$unit_file" >"$root/usr/lib/systemd/system/tarvo-station.service"
systemd-analyze --man=no verify --root="$root" tarvo-station.service >verify-bad.out 2>&1
grep -q "NoNewPrivilege" verify-bad.out || fail "verify does not report an unknown key: $(cat verify-bad.out)"
cp "$unit_file" "$root/usr/lib/systemd/system/tarvo-station.service"

systemd-analyze security --offline=true --threshold=15 --root="$root" tarvo-station.service >security.out 2>&1 \
  || {
    cat security.out >&2
    fail "the unit's exposure is above 1.5"
  }
grep -o 'Overall exposure level.*' security.out
exposure=$(sed -n 's/.*Overall exposure level for tarvo-station.service: \([0-9.]*\) .*/\1/p' security.out)
grep -q "rates its sandbox ($exposure," "$source_dir/docs/station.md" \
  || fail "docs/station.md does not give the exposure $exposure"

# --- restarts ------------------------------------------------------------------

# Restart=on-failure restarts on every status but those RestartPreventExitStatus
# names: a setting refused must be among them, a port that does not open not.
[[ "$(unit_value Restart)" == on-failure ]] || fail "Restart is not on-failure"
read -r -a prevented <<<"$(unit_value RestartPreventExitStatus)"
printf '[monitor]\nkeep-days = two weeks\n' >refused.conf
"$cli" monitor --config refused.conf /dev/tarvo-no-such-port >refused.out 2>refused.err
refused=$?
"$cli" monitor /dev/tarvo-no-such-port >no-port.out 2>no-port.err
no_port=$?
((refused != 0 && no_port != 0 && refused != no_port)) \
  || fail "a refused setting exits with $refused, a missing port with $no_port"
[[ " ${prevented[*]} " == *" $refused "* ]] || fail "the unit restarts on a refused setting (exit $refused)"
[[ " ${prevented[*]} " != *" $no_port "* ]] || fail "the unit does not restart on a missing port (exit $no_port)"

# --- the user -------------------------------------------------------------

user=$(unit_value User)
[[ -n "$user" && "$(unit_value Group)" == "$user" ]] || fail "the unit runs as no user of its own"
state=/var/lib/$(unit_value StateDirectory)
[[ "$(unit_value WorkingDirectory)" == "%S/${state#/var/lib/}" ]] || fail "WorkingDirectory is not the state folder"
cp "$source_dir/apps/tarvo-cli/station/tarvo.sysusers" "$root/usr/lib/sysusers.d/tarvo.conf"
# The groups of a Debian system, without its users.
for db in group passwd; do
  grep -E '^(root|dialout|tty|nogroup|nobody):' "/etc/$db" >"$root/etc/$db" || true
done
grep -q '^dialout:' "$root/etc/group" || fail "this machine has no dialout group to copy"
DPKG_ROOT=$root sh "$source_dir/apps/tarvo-cli/station/debian/postinst" configure "" >postinst.out 2>&1 || {
  cat postinst.out >&2
  fail "postinst configure failed"
}
entry=$(grep "^$user:" "$root/etc/passwd") || fail "postinst made no user '$user'"
IFS=: read -r _ _ uid gid _ home shell <<<"$entry"
((uid > 0 && uid < 1000)) || fail "'$user' has uid $uid, not a system user's"
[[ "$home" == "$state" ]] || fail "'$user' has home $home, not $state"
[[ "$shell" == */nologin ]] || fail "'$user' can log in ($shell)"
grep -q "^$user:x:$gid:" "$root/etc/group" || fail "'$user' has no group of its own"
for group in $(unit_value SupplementaryGroups); do
  members=$(sed -n "s/^$group:[^:]*:[^:]*://p" "$root/etc/group")
  [[ ",$members," == *",$user,"* ]] || fail "'$user' is not in $group ($group: $members)"
done
# A second configure (an upgrade) leaves the user as it was.
DPKG_ROOT=$root sh "$source_dir/apps/tarvo-cli/station/debian/postinst" configure 0.0.1 >>postinst.out 2>&1 \
  || fail "postinst on an upgrade failed"
[[ "$(grep -c "^$user:" "$root/etc/passwd")" == 1 && "$(grep "^$user:" "$root/etc/passwd")" == "$entry" ]] \
  || fail "an upgrade changed the user"

# --- the settings ---------------------------------------------------------

python3 - "$example" <<'EOF' || fail "the settings example"
import re, sys, tomllib

example = sys.argv[1]
text = open(example, encoding="utf-8").read()
# As shipped, and with every commented example line taken in.
uncommented = re.sub(r"^#([a-z][a-z-]* = )", r"\1", text, flags=re.M)
for name, body in (("as shipped", text), ("uncommented", uncommented)):
    try:
        settings = tomllib.loads(body)
    except tomllib.TOMLDecodeError as error:
        sys.exit(f"{name}: not TOML: {error}")
    if list(settings) != ["monitor"]:
        sys.exit(f"{name}: sections {list(settings)}, not just [monitor]")
for key, value in tomllib.loads(uncommented)["monitor"].items():
    if not isinstance(value, (str, int)) or isinstance(value, bool):
        sys.exit(f"'{key}': {value!r} is neither text nor a whole number")
open("uncommented.conf", "w", encoding="utf-8").write(uncommented)
print("settings example:", ", ".join(tomllib.loads(uncommented)["monitor"]))
EOF
# tarvo-cli monitor takes every setting, as shipped and uncommented: with a
# port that does not exist, it gets as far as opening it (before any file or
# server is made).
for settings in "$example" uncommented.conf; do
  "$cli" monitor --config "$settings" /dev/tarvo-no-such-port >settings.out 2>settings.err
  status=$?
  if ((status != 1)) || ! grep -q "^tarvo-cli: /dev/tarvo-no-such-port: cannot open: No such file" settings.err; then
    cat settings.err >&2
    fail "monitor --config $settings: exit $status, settings refused"
  fi
done
# The commented [weather] section too: every setting known and each array
# on one line, so the whole section is read (its "own" route then wants the
# weather file, which only monitor has).
python3 - "$example" <<'EOF' >weather.conf || fail "the example's [weather] section"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text[text.index("\n# [weather]\n") + 1:]
print("[weather]")
print("\n".join(re.findall(r"^# ([a-z][a-z-]* = .*)$", section, flags=re.M)))
EOF
"$cli" follow --config weather.conf weather.conf >weather.out 2>weather.err
status=$?
if ((status != 2)) || ! grep -q "weather.conf:2: setting 'windy': 'own' is the station's own weather" weather.err; then
  cat weather.err >&2
  fail "the example's [weather] section: exit $status"
fi
echo PASS
