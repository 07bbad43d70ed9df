# shellcheck shell=bash
# COM ports of a private Wine prefix mapped to pseudo-terminals, for tests of
# the serial link. Source this file; it defines:
#   tarvo_wine_ports_pair DIR NAME    start a null-modem pair of ptys (socat);
#                                     sets TARVO_PAIR_A and TARVO_PAIR_B to
#                                     their device paths
#   tarvo_wine_ports_socket PATH      leave a Unix socket at PATH, a device
#                                     that no open succeeds on
#   tarvo_wine_ports_map PREFIX COMn=DEVICE...
#                                     make these the prefix's only registry
#                                     port mappings and restart its wineserver
#                                     so that dosdevices/ follows them
#   tarvo_wine_ports_cable PREFIX DIR COMa COMb
#                                     the prefix (made if missing) with a
#                                     null-modem pair of ptys made in DIR as its
#                                     only ports: TARVO_PAIR_A behind COMa,
#                                     TARVO_PAIR_B behind COMb; exports
#                                     WINEPREFIX=PREFIX for the Wine commands
#   tarvo_wine_ports_list PREFIX      "COMn TARGET" for each COM1..COM32 that
#                                     dosdevices/ holds, ascending (Wine adds
#                                     the machine's own serial devices too)
#   tarvo_wine_ports_openable PREFIX  the names of those whose device opens now,
#                                     one per line: what a probe must find
#   tarvo_wine_ports_unmapped PREFIX  the highest COMn (n <= 32) with no mapping
#   tarvo_wine_ports_cleanup PREFIX   end the socat processes started here, by
#                                     process id, and the prefix's wineserver
# Nothing started here outlives tarvo_wine_ports_cleanup.

# shellcheck source=wine-prefix.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"

TARVO_WINE_PORTS_PIDS=()

tarvo_wine_ports_pair() {
  local dir="${1:?tarvo_wine_ports_pair: directory needed}"
  local name="${2:?tarvo_wine_ports_pair: name needed}"
  local a="$dir/$name-a" b="$dir/$name-b"
  mkdir -p "$dir"
  rm -f "$a" "$b"
  socat pty,raw,echo=0,link="$a" pty,raw,echo=0,link="$b" </dev/null >/dev/null 2>&1 &
  TARVO_WINE_PORTS_PIDS+=("$!")
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    if [[ -L "$a" && -L "$b" ]]; then
      # shellcheck disable=SC2034  # for the caller
      TARVO_PAIR_A="$(readlink -f "$a")"
      # shellcheck disable=SC2034  # for the caller
      TARVO_PAIR_B="$(readlink -f "$b")"
      return 0
    fi
    sleep 0.05
  done
  echo "wine-ports: socat made no pty pair in $dir" >&2
  return 1
}

tarvo_wine_ports_socket() {
  local path="${1:?tarvo_wine_ports_socket: path needed}"
  rm -f "$path"
  socat -u UNIX-LISTEN:"$path",unlink-close=0 /dev/null </dev/null >/dev/null 2>&1 &
  local pid=$! tries
  TARVO_WINE_PORTS_PIDS+=("$pid") # ended by the cleanup should this fail
  for ((tries = 0; tries < 100; tries++)); do
    [[ -S "$path" ]] && break
    sleep 0.05
  done
  # The socket file stays once the listener has gone.
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -S "$path" ]] || { echo "wine-ports: no socket at $path" >&2; return 1; }
}

tarvo_wine_ports_map() {
  local prefix="${1:?tarvo_wine_ports_map: prefix needed}"
  shift
  local key='HKLM\Software\Wine\Ports' mapping
  (
    # shellcheck disable=SC2030  # for the wine commands of this subshell
    export WINEPREFIX="$prefix"
    wine reg delete "$key" /f >/dev/null 2>&1 || true
    for mapping in "$@"; do
      wine reg add "$key" /v "${mapping%%=*}" /t REG_SZ /d "${mapping#*=}" /f >/dev/null 2>&1 || {
        echo "wine-ports: could not map ${mapping%%=*}" >&2
        exit 1
      }
    done
    # Written out when the wineserver ends; at its next start Wine makes the
    # dosdevices/comN links from the registry, but keeps any it finds, so
    # links left by an earlier run go first.
    wineserver -k
    wineserver -w
    rm -f "$prefix"/dosdevices/com*
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    local tries port
    for mapping in "$@"; do
      port="$(tr '[:upper:]' '[:lower:]' <<<"${mapping%%=*}")"
      for ((tries = 0; tries < 100; tries++)); do
        [[ "$(readlink "$prefix/dosdevices/$port" || true)" == "${mapping#*=}" ]] && break
        sleep 0.1
      done
      if ((tries == 100)); then
        echo "wine-ports: $port is not mapped to ${mapping#*=} in $prefix/dosdevices" >&2
        exit 1
      fi
    done
  )
}

tarvo_wine_ports_cable() {
  local prefix="${1:?tarvo_wine_ports_cable: prefix needed}" dir="${2:?tarvo_wine_ports_cable: directory needed}"
  local a="${3:?tarvo_wine_ports_cable: two COM ports needed}" b="${4:?tarvo_wine_ports_cable: two COM ports needed}"
  tarvo_wine_prefix_ensure "$prefix" || return 1
  tarvo_wine_ports_pair "$dir" cable || return 1
  tarvo_wine_ports_map "$prefix" "$a=$TARVO_PAIR_A" "$b=$TARVO_PAIR_B" || return 1
  # shellcheck disable=SC2031  # for the caller's Wine commands
  export WINEPREFIX="$prefix"
}

tarvo_wine_ports_list() {
  local prefix="${1:?tarvo_wine_ports_list: prefix needed}"
  local n link
  for ((n = 1; n <= 32; n++)); do
    link="$prefix/dosdevices/com$n"
    if [[ -L "$link" ]]; then
      echo "COM$n $(readlink "$link")"
    fi
  done
}

tarvo_wine_ports_openable() {
  local prefix="${1:?tarvo_wine_ports_openable: prefix needed}"
  local port target
  while read -r port target; do
    # shellcheck disable=SC2016  # $1 is the inner shell's
    if timeout 5 bash -c 'exec 3<>"$1"' _ "$target" 2>/dev/null; then
      echo "$port"
    fi
  done < <(tarvo_wine_ports_list "$prefix")
}

tarvo_wine_ports_unmapped() {
  local prefix="${1:?tarvo_wine_ports_unmapped: prefix needed}"
  local n
  for ((n = 32; n >= 1; n--)); do
    if [[ ! -L "$prefix/dosdevices/com$n" ]]; then
      echo "COM$n"
      return 0
    fi
  done
  return 1
}

tarvo_wine_ports_cleanup() {
  local prefix="${1:?tarvo_wine_ports_cleanup: prefix needed}"
  tarvo_wine_prefix_stop "$prefix"
  local pid
  for pid in "${TARVO_WINE_PORTS_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  TARVO_WINE_PORTS_PIDS=()
}
