# shellcheck shell=bash
# Build folders that are always usable. Source this file; it defines:
#   tarvo_build_generator_ok DIR
#       true unless DIR was made by a generator other than Ninja, which the
#       presets use; then says what to do about it on standard error
#   tarvo_configure DIR CMAKE-ARGUMENTS...
#       configure DIR (cmake CMAKE-ARGUMENTS... -B DIR) whenever its build
#       files are missing: a folder whose configure failed half-way has a
#       CMakeCache.txt but no build.ninja

tarvo_build_generator_ok() {
  local dir="${1:?tarvo_build_generator_ok: build folder needed}" generator
  generator="$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null)"
  if [[ -n "$generator" && "$generator" != Ninja ]]; then
    echo "The build folder $dir was made by the '$generator' generator; Tarvo's presets use Ninja." >&2
    echo "Remove that folder (rm -rf '$dir'), or put the build folders elsewhere with" >&2
    echo "TARVO_BUILD_ROOT=<folder>, and run again." >&2
    return 1
  fi
}

tarvo_configure() {
  local dir="${1:?tarvo_configure: build folder needed}"
  shift
  tarvo_build_generator_ok "$dir" || return 1
  if [[ -f "$dir/CMakeCache.txt" && -f "$dir/build.ninja" ]]; then
    return 0
  fi
  cmake "$@" -B "$dir"
}
