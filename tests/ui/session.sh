# Shared by the window tests: a private Wine prefix with COM ports mapped to
# pseudo-terminals (scripts/lib/wine-ports.sh) and a virtual display. Source
# it; every process started here is recorded and ended by tarvo_ui_cleanup,
# by process id, together with the prefix's wineserver.
#
#   tarvo_ui_prefix DIR      WINEPREFIX=DIR, created if missing
#   tarvo_ui_track PID       end PID at cleanup
#   tarvo_ui_display         start Xvfb on a free display, export DISPLAY
#   tarvo_ui_cleanup         end all of the above

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$repo_root/scripts/lib/wine-ports.sh"

tarvo_ui_pids=()

tarvo_ui_track() {
  tarvo_ui_pids+=("$1")
}

tarvo_ui_cleanup() {
  if [[ -n "${WINEPREFIX:-}" ]]; then
    tarvo_wine_ports_cleanup "$WINEPREFIX"
  fi
  local pid
  for pid in "${tarvo_ui_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${tarvo_ui_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  tarvo_ui_pids=()
}

tarvo_ui_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  tarvo_wine_prefix_ensure "$WINEPREFIX"
}

tarvo_ui_display() {
  local fdfile number tries
  fdfile="$(mktemp)"
  # -displayfd: Xvfb picks a free display number and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
  tarvo_ui_track "$!"
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s "$fdfile" ]] && break
    sleep 0.05
  done
  number="$(tr -dc 0-9 <"$fdfile")"
  rm -f "$fdfile"
  if [[ -z "$number" ]]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}
