# shellcheck shell=bash
# Build folders that are always usable. Source this file; it defines:
#   tarvo_configure DIR CMAKE-ARGUMENTS...
#       configure DIR (cmake CMAKE-ARGUMENTS... -B DIR) whenever its build
#       files are missing: a folder whose configure failed half-way has a
#       CMakeCache.txt but no build.ninja. Returns non-zero, with what to do,
#       when DIR was made by a generator other than Ninja.
# Set TARVO_ALWAYS_CONFIGURE=1 to configure even when the files are there
# (scripts/test does, so that a changed preset takes effect).

tarvo_build_generator() { # DIR: the generator recorded in DIR's cache
  sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null
}

tarvo_configure() {
  local dir="${1:?tarvo_configure: build folder needed}"
  shift
  local generator
  generator="$(tarvo_build_generator "$dir")"
  if [[ -n "$generator" && "$generator" != Ninja ]]; then
    echo "The build folder $dir was made by the '$generator' generator; Tarvo builds with Ninja." >&2
    echo "Remove it (rm -rf '$dir') or choose other build folders with TARVO_BUILD_ROOT=<folder>, then run again." >&2
    return 1
  fi
  if [[ "${TARVO_ALWAYS_CONFIGURE:-0}" != 1 && -f "$dir/CMakeCache.txt" && -f "$dir/build.ninja" ]]; then
    return 0
  fi
  cmake "$@" -B "$dir"
}
