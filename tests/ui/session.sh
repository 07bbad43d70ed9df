# Shared by the window tests: a private Wine prefix, null-modem cables made of
# pseudo-terminals mapped to COM ports, and a virtual display. Source it; every
# process it starts is recorded and ended by tarvo_ui_cleanup, by process id.
#
#   tarvo_ui_prefix DIR              WINEPREFIX=DIR, created if missing
#   tarvo_ui_cable DIR NAME          socat null modem; sets NAME_NEAR/NAME_FAR
#                                    to the two pty paths
#   tarvo_ui_map_port COMn PATH      maps COMn to PATH (restart needed)
#   tarvo_ui_restart_wine            ends the wineserver so mappings apply
#   tarvo_ui_display                 starts Xvfb, exports DISPLAY
#   tarvo_ui_cleanup                 ends all of the above

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/lib/wine-prefix.sh
source "$repo_root/scripts/lib/wine-prefix.sh"

tarvo_ui_pids=()

tarvo_ui_cleanup() {
  if [[ -n "${WINEPREFIX:-}" ]]; then
    tarvo_wine_prefix_stop "$WINEPREFIX"
  fi
  local pid
  for pid in "${tarvo_ui_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${tarvo_ui_pids[@]}"; do
    wait "$pid" 2>/dev/null
  done
  tarvo_ui_pids=()
}

tarvo_ui_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  tarvo_wine_prefix_ensure "$WINEPREFIX"
}

# Both ends stay usable however often the program opens and closes its end.
tarvo_ui_cable() {
  local dir="$1" name="$2"
  mkdir -p "$dir"
  rm -f "$dir/$name-near" "$dir/$name-far"
  socat pty,raw,echo=0,link="$dir/$name-near" pty,raw,echo=0,link="$dir/$name-far" 2>"$dir/$name-socat.log" &
  tarvo_ui_pids+=($!)
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -L "$dir/$name-near" && -L "$dir/$name-far" ]] && break
    sleep 0.05
  done
  if [[ ! -L "$dir/$name-near" || ! -L "$dir/$name-far" ]]; then
    echo "socat made no ptys for $name" >&2
    return 1
  fi
  printf -v "${name}_NEAR" '%s' "$(readlink -f "$dir/$name-near")"
  printf -v "${name}_FAR" '%s' "$(readlink -f "$dir/$name-far")"
}

tarvo_ui_map_port() {
  wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /t REG_SZ /d "$2" /f >/dev/null
}

tarvo_ui_restart_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

tarvo_ui_display() {
  local fdfile
  fdfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
  tarvo_ui_pids+=($!)
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s "$fdfile" ]] && break
    sleep 0.05
  done
  local number
  number="$(tr -dc 0-9 <"$fdfile")"
  rm -f "$fdfile"
  if [[ -z "$number" ]]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}
