# shellcheck shell=bash
# Private Wine prefixes for builds and tests. Source this file; it defines:
#   tarvo_wine_prefix_ensure PREFIX   create PREFIX if it is not there ready
#   tarvo_wine_prefix_stop PREFIX     end that prefix's wineserver (and with it
#                                     every Wine process of that prefix)
#   tarvo_wine_prefix_stop_noted FILE end the wineserver of every prefix noted
#                                     in FILE (see below)
#
# Creating is all or nothing: wineboot runs on a folder beside PREFIX, which
# gets its ready mark and is then renamed into place, so PREFIX either does
# not exist or is complete. A folder at PREFIX without the mark (left by an
# older version of this file) is never used: it is removed and made anew. A
# wineboot that fails is tried once more on a fresh folder. A lock beside the
# prefix makes parallel runs that share one prefix create it once; the
# others wait for it.
#
# When TARVO_WINE_PREFIX_TEMPLATE names a ready prefix, a new prefix is a
# copy of it made of hard links (its registry copied for real) instead of a
# wineboot: seconds instead of a minute, and a few MB instead of 700 MB a
# prefix; wineboot is the fallback when the copy cannot be made.
#
# When TARVO_WINE_PREFIXES_NOTED names a file, every prefix ensured is noted
# in it, one path a line: a script that sets it (scripts/test) can then end
# exactly the prefixes its own run used, and leave those of other runs alone.

# Wine's own chatter is of no use in test output.
export WINEDEBUG="${WINEDEBUG:--all}"

# How long one wineboot may take: a few seconds on an idle machine, a minute
# on a loaded one.
TARVO_WINEBOOT_SECONDS="${TARVO_WINEBOOT_SECONDS:-300}"

tarvo_wine_prefix_ensure() {
  local prefix="${1:?tarvo_wine_prefix_ensure: prefix path needed}"
  mkdir -p "$(dirname "$prefix")"
  prefix="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
  if [[ -n "${TARVO_WINE_PREFIXES_NOTED:-}" ]]; then
    echo "$prefix" >>"$TARVO_WINE_PREFIXES_NOTED"
  fi
  if [[ -f "$prefix/.tarvo-prefix-ready" ]]; then
    return 0
  fi
  (
    flock 9
    [[ -f "$prefix/.tarvo-prefix-ready" ]] && exit 0
    # Under the lock nobody else is making this prefix: whatever a failed or
    # interrupted creation left is of no use.
    local leftover
    for leftover in "$prefix" "$prefix".new.*; do
      [[ -e "$leftover" ]] || continue
      echo "wine-prefix: removing the unfinished $leftover" >&2
      tarvo_wine_prefix_stop "$leftover"
      rm -rf "$leftover"
    done
    local attempt
    for attempt in 1 2; do
      if tarvo_wine_prefix_make "$prefix"; then
        exit 0
      fi
      echo "wine-prefix: wineboot failed for $prefix (attempt $attempt of 2)" >&2
    done
    exit 1
  ) 9>"$prefix.lock"
}

# Makes PREFIX from nothing: wineboot in a folder beside it, the ready mark,
# then one rename. Leaves nothing behind when it fails.
tarvo_wine_prefix_make() {
  local prefix="$1" temp status=0
  temp="$(mktemp -d "$prefix.new.XXXXXX")" || return 1
  # Noted too, so that a run interrupted here still ends its wineserver.
  if [[ -n "${TARVO_WINE_PREFIXES_NOTED:-}" ]]; then
    echo "$temp" >>"$TARVO_WINE_PREFIXES_NOTED"
  fi
  local template="${TARVO_WINE_PREFIX_TEMPLATE:-}"
  if [[ -n "$template" && -f "$template/.tarvo-prefix-ready" && "$template" != "$prefix" ]]; then
    if tarvo_wine_prefix_copy "$template" "$temp" && mv -T "$temp" "$prefix"; then
      echo "wine-prefix: made $prefix as a copy of $template" >&2
      return 0
    fi
    echo "wine-prefix: no copy of $template could be made; wineboot instead" >&2
    rm -rf "$temp"
    mkdir "$temp" || return 1
  fi
  echo "wine-prefix: creating $prefix" >&2
  WINEPREFIX="$temp" WINEDLLOVERRIDES="mscoree,mshtml=" \
    timeout --foreground "$TARVO_WINEBOOT_SECONDS" wineboot -i >"$temp.log" 2>&1 9>&- || status=$?
  if ((status == 0)); then
    # Wait until the registry is written out and the wineserver has gone.
    WINEPREFIX="$temp" timeout --foreground "$TARVO_WINEBOOT_SECONDS" wineserver -w 9>&- || status=$?
  fi
  if ((status == 0)) && [[ -f "$temp/system.reg" ]]; then
    touch "$temp/.tarvo-prefix-ready"
    if mv -T "$temp" "$prefix"; then
      rm -f "$temp.log"
      return 0
    fi
  fi
  echo "wine-prefix: wineboot in $temp ended with status $status; its last words:" >&2
  tail -n 5 "$temp.log" >&2
  tarvo_wine_prefix_stop "$temp"
  rm -rf "$temp" "$temp.log"
  return 1
}

# TEMPLATE's files as hard links in the empty folder TEMP, but its registry
# files as copies: wineserver writes a registry file that has more than one
# link in place, which would change the template and every other copy.
# Nothing else in a prefix is written after wineboot (the tests' own files
# are new files). Fails on a file system without hard links.
tarvo_wine_prefix_copy() {
  local template="$1" temp="$2" registry
  cp -al "$template/." "$temp/" 2>/dev/null || return 1
  for registry in "$template"/*.reg; do
    cp --remove-destination "$registry" "$temp/${registry##*/}" || return 1
  done
}

tarvo_wine_prefix_stop() {
  local prefix="${1:?tarvo_wine_prefix_stop: prefix path needed}"
  if [[ -d "$prefix" ]]; then
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  fi
}

tarvo_wine_prefix_stop_noted() {
  local noted="${1:?tarvo_wine_prefix_stop_noted: file needed}" prefix
  [[ -f "$noted" ]] || return 0
  while IFS= read -r prefix; do
    tarvo_wine_prefix_stop "$prefix"
  done < <(sort -u "$noted")
}
