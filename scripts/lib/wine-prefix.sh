# shellcheck shell=bash
# Private Wine prefixes for builds and tests. Source this file; it defines:
#   tarvo_wine_prefix_ensure PREFIX   create PREFIX if it does not exist yet
#   tarvo_wine_prefix_stop PREFIX     end that prefix's wineserver (and with it
#                                     every Wine process of that prefix)
# Creating is guarded by a lock beside the prefix, so parallel test runs that
# share one prefix create it once and the others wait for it.

# Wine's own chatter is of no use in test output.
export WINEDEBUG="${WINEDEBUG:--all}"

tarvo_wine_prefix_ensure() {
  local prefix="${1:?tarvo_wine_prefix_ensure: prefix path needed}"
  # The marker is written only once wineboot has finished and the registry is
  # on disk, so a prefix still being created never counts as ready.
  local ready="$prefix/.tarvo-prefix-ready"
  if [[ -f "$ready" ]]; then
    return 0
  fi
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [[ ! -f "$ready" ]]; then
      echo "wine-prefix: creating $prefix" >&2
      WINEPREFIX="$prefix" WINEDLLOVERRIDES="mscoree,mshtml=" \
        wineboot -i >/dev/null 2>&1 9>&- || {
          echo "wine-prefix: wineboot failed for $prefix" >&2
          exit 1
        }
      # Wait until the registry is written out.
      WINEPREFIX="$prefix" wineserver -w 9>&-
      touch "$ready"
    fi
  ) 9>"$prefix.lock"
}

tarvo_wine_prefix_stop() {
  local prefix="${1:?tarvo_wine_prefix_stop: prefix path needed}"
  if [[ -d "$prefix" ]]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  fi
}
