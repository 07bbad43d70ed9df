# shellcheck shell=bash
# Driving tarvo.exe's window from outside, as a user would, on an X display.
# Source this file; it defines:
#   tarvo_window_display DIR       start Xvfb on a free display (its number
#                                  noted in DIR) and export DISPLAY; sets
#                                  TARVO_XVFB_PID for the caller to end
#   tarvo_window_probe ARGS...     window_probe.exe (built with the tests;
#                                  path in TARVO_WINDOW_PROBE) under Wine
#   tarvo_window_wait SECONDS      wait until the Tarvo window is there
#   tarvo_window_click ID          left click on the middle of control ID
#   tarvo_window_button_reads TEXT true when the start/stop button shows TEXT
# WINEPREFIX must be set; nothing here ends processes it did not start.

tarvo_window_display() {
  local dir="${1:?tarvo_window_display: directory needed}" tries
  mkdir -p "$dir"
  rm -f "$dir/display"
  # -displayfd: Xvfb picks a free display number and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
  # shellcheck disable=SC2034  # for the caller to end
  TARVO_XVFB_PID=$!
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s "$dir/display" ]] && break
    sleep 0.05
  done
  if [[ ! -s "$dir/display" ]]; then
    echo "window-driver: Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=":$(tr -dc 0-9 <"$dir/display")"
  export DISPLAY
}

tarvo_window_probe() {
  wine "${TARVO_WINDOW_PROBE:?window_probe.exe path needed}" "$@"
}

tarvo_window_wait() {
  local deadline=$((SECONDS + ${1:?tarvo_window_wait: seconds needed}))
  until tarvo_window_probe ports >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.3
  done
}

tarvo_window_click() {
  local x y
  read -r x y < <(tarvo_window_probe center "${1:?tarvo_window_click: control id needed}")
  [[ -n "$x" && -n "$y" ]] || return 1
  xdotool mousemove --sync "$x" "$y" click 1
}

tarvo_window_button_reads() {
  [[ "$(tarvo_window_probe text 4001)" == "$1" ]]
}
