#!/usr/bin/env bash
# scripts/lib/wine-prefix.sh against what broke real runs:
#   1. what a failed or interrupted first run leaves (a prefix folder without
#      its ready mark, a half-made folder beside it) plus a wineboot that
#      fails once: the next ensure still gives a prefix that runs programs,
#      and nothing else is left;
#   2. a wineboot that always fails: no prefix at all, nothing left;
#   3. ending the noted prefixes ends their wineservers and no other's;
#   4. a prefix copied from a template: no wineboot, programs run in it, and
#      a registry change in the copy leaves the template as it was.
# Usage: wine_prefix_test.sh WORK_DIR
set -euo pipefail

work="${1:?usage: wine_prefix_test.sh WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/wine-prefix.sh
source "$here/../../scripts/lib/wine-prefix.sh"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"

rm -rf "$work"
mkdir -p "$work/bin"
work="$(cd "$work" && pwd)"
prefixes=("$work/prefix" "$work/failing" "$work/noted" "$work/other" "$work/copy")
# Cases 1 and 2 are about wineboot.
unset TARVO_WINE_PREFIX_TEMPLATE
for prefix in "${prefixes[@]}"; do tarvo_at_exit tarvo_wine_prefix_stop "$prefix"; done

# A wineboot that fails its first $TARVO_TEST_WINEBOOT_FAILURES calls, after
# leaving something in the prefix, as a wineboot cut short does.
real_wineboot="$(command -v wineboot)"
cat >"$work/bin/wineboot" <<SCRIPT
#!/usr/bin/env bash
calls=\$(cat "$work/wineboot-calls" 2>/dev/null || echo 0)
echo \$((calls + 1)) >"$work/wineboot-calls"
if ((calls < \${TARVO_TEST_WINEBOOT_FAILURES:-0})); then
  mkdir -p "\$WINEPREFIX/drive_c/windows"
  echo "wineboot: made to fail" >&2
  exit 1
fi
exec "$real_wineboot" "\$@"
SCRIPT
chmod +x "$work/bin/wineboot"
export PATH="$work/bin:$PATH"
export TARVO_WINE_PREFIXES_NOTED="$work/noted-prefixes"

# --- 1 --------------------------------------------------------------------------
prefix="$work/prefix"
mkdir -p "$prefix/drive_c" "$prefix.new.AbC123/dosdevices"
echo "half written" >"$prefix/system.reg"
TARVO_TEST_WINEBOOT_FAILURES=1 tarvo_wine_prefix_ensure "$prefix" 2>"$work/ensure.err" \
  || fail "ensure after a failed first run: $(cat "$work/ensure.err")"
[[ -f "$prefix/.tarvo-prefix-ready" ]] || fail "no ready mark in $prefix"
[[ "$(cat "$work/wineboot-calls")" == 2 ]] || fail "wineboot called $(cat "$work/wineboot-calls") times, not twice"
grep -q "attempt 1 of 2" "$work/ensure.err" || fail "the failed attempt was not reported"
leftovers="$(find "$work" -maxdepth 1 -name 'prefix.new.*')"
[[ -z "$leftovers" ]] || fail "left behind: $leftovers"
status=0
WINEPREFIX="$prefix" wine cmd /c exit 7 >/dev/null 2>&1 </dev/null || status=$?
((status == 7)) || fail "a program in the new prefix ended with $status, not 7"
# Ready now: no further wineboot.
tarvo_wine_prefix_ensure "$prefix" || fail "ensure of a ready prefix"
[[ "$(cat "$work/wineboot-calls")" == 2 ]] || fail "wineboot ran again on a ready prefix"
grep -qx "$prefix" "$TARVO_WINE_PREFIXES_NOTED" || fail "$prefix not noted"

# --- 2 --------------------------------------------------------------------------
echo 0 >"$work/wineboot-calls"
if TARVO_TEST_WINEBOOT_FAILURES=9 tarvo_wine_prefix_ensure "$work/failing" 2>/dev/null; then
  fail "ensure succeeded although wineboot always fails"
fi
[[ "$(cat "$work/wineboot-calls")" == 2 ]] || fail "wineboot tried $(cat "$work/wineboot-calls") times, not twice"
[[ ! -e "$work/failing" ]] || fail "a failed creation left $work/failing"
leftovers="$(find "$work" -maxdepth 1 -name 'failing.new.*')"
[[ -z "$leftovers" ]] || fail "a failed creation left $leftovers"

# --- 3 --------------------------------------------------------------------------
# A wineserver needs no more than its prefix folder.
wineserver_of() { # PREFIX: the process id of that prefix's wineserver, if any
  local dir
  for dir in /proc/[0-9]*; do
    [[ "$(cat "$dir/comm" 2>/dev/null)" == wineserver* ]] || continue
    if { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$1"; then
      echo "${dir#/proc/}"
      return 0
    fi
  done
  return 1
}
mkdir -p "$work/noted" "$work/other"
WINEPREFIX="$work/noted" wineserver -p60
WINEPREFIX="$work/other" wineserver -p60
noted_pid="$(wineserver_of "$work/noted")" || fail "no wineserver for $work/noted"
other_pid="$(wineserver_of "$work/other")" || fail "no wineserver for $work/other"
printf '%s\n' "$work/noted" "$work/noted" >"$work/list"
tarvo_wine_prefix_stop_noted "$work/list"
await -t 10 "the noted prefix's wineserver $noted_pid to end" process_ended "$noted_pid"
kill -0 "$other_pid" 2>/dev/null || fail "the other prefix's wineserver $other_pid was ended too"

# --- 4 --------------------------------------------------------------------------
template="$work/prefix"
WINEPREFIX="$template" wineserver -w
template_registry="$(cat "$template"/*.reg | md5sum)"
echo 0 >"$work/wineboot-calls"
TARVO_WINE_PREFIX_TEMPLATE="$template" tarvo_wine_prefix_ensure "$work/copy" 2>"$work/copy.err" ||
  fail "ensure from a template: $(cat "$work/copy.err")"
[[ "$(cat "$work/wineboot-calls")" == 0 ]] || fail "wineboot ran although a template was there"
[[ -f "$work/copy/.tarvo-prefix-ready" ]] || fail "the copy has no ready mark"
[[ "$(stat -c %h "$work/copy/system.reg")" == 1 ]] || fail "the copy's registry is shared with the template"
[[ "$(stat -c %h "$work/copy/drive_c/windows/system32/kernel32.dll")" -ge 2 ]] ||
  fail "the copy's other files are not hard links"
# Wine's own errors are kept: this failed once under load, with nothing said.
status=0
WINEPREFIX="$work/copy" WINEDEBUG=err+all wine reg add 'HKCU\Software\TarvoCopyTest' /v mark /d 1 /f \
  >"$work/reg.out" 2>&1 </dev/null || status=$?
((status == 0)) || fail "a program in the copied prefix exited with $status: $(tail -n 20 "$work/reg.out")"
WINEPREFIX="$work/copy" wineserver -w
grep -q TarvoCopyTest "$work/copy/user.reg" || fail "the copy's registry change was not saved"
[[ "$(cat "$template"/*.reg | md5sum)" == "$template_registry" ]] || fail "a change in the copy changed the template"
echo "PASS"
