# shellcheck shell=bash disable=SC2031
# Shared by the window tests: the process harness (scripts/lib/processes.sh),
# a private Wine prefix with COM ports mapped to pseudo-terminals
# (scripts/lib/wine-ports.sh) and a virtual display. Source it; every
# process started here is ended at exit, by process id, together with the
# prefix's wineserver.
#
#   tarvo_ui_prefix DIR      WINEPREFIX=DIR, created if missing, its
#                            wineserver ended at exit
#   tarvo_ui_display         start Xvfb on a free display, export DISPLAY
#                            (notes kept in $tarvo_ui_work)

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$repo_root/scripts/lib/processes.sh"
# shellcheck source=../../scripts/lib/wine-ports.sh
source "$repo_root/scripts/lib/wine-ports.sh"
# shellcheck source=../../scripts/lib/window-driver.sh
source "$repo_root/scripts/lib/window-driver.sh"

tarvo_ui_prefix() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  tarvo_at_exit tarvo_wine_ports_cleanup "$WINEPREFIX"
  tarvo_wine_prefix_ensure "$WINEPREFIX"
}

tarvo_ui_display() {
  tarvo_window_display "${tarvo_ui_work:?tarvo_ui_display: tarvo_ui_work unset}" || return 1
  pids+=("$TARVO_XVFB_PID")
}
