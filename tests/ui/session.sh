# shellcheck shell=bash disable=SC2031
# Shared by the window tests: a private Wine prefix with COM ports mapped to
# pseudo-terminals (scripts/lib/wine-ports.sh) and a virtual display. Source
# it; every process started here is recorded and ended by tarvo_ui_cleanup,
# by process id, together with the prefix's wineserver.
#
#   tarvo_ui_prefix DIR      WINEPREFIX=DIR, created if missing
#   tarvo_ui_track PID       end PID at cleanup
#   tarvo_ui_display         start Xvfb on a free display, export DISPLAY
#                            (notes kept in $tarvo_ui_work)
#   tarvo_ui_cleanup         end all of the above

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$repo_root/scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/window-driver.sh
source "$repo_root/scripts/lib/window-driver.sh"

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
  tarvo_window_display "${tarvo_ui_work:?tarvo_ui_display: tarvo_ui_work unset}" || return 1
  tarvo_ui_track "$TARVO_XVFB_PID"
}
