#!/usr/bin/env bash
# scripts/lib/build.sh: a build folder whose configure failed half-way (a
# CMakeCache.txt, no build.ninja) is configured again and then builds; one
# made by another generator is refused with what to do.
# Usage: build_folder_test.sh WORK_DIR
set -euo pipefail

work="${1:?usage: build_folder_test.sh WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/build.sh
source "$here/../../scripts/lib/build.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/src"
work="$(cd "$work" && pwd)"
# A project whose configure fails until the file "ready" is there, as a
# configure does before the packages it finds are installed.
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(probe NONE)
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ready)
  message(FATAL_ERROR "not ready")
endif()
add_custom_target(probe ALL COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/built)
CMAKE

if tarvo_configure "$work/build" -S "$work/src" -G Ninja >/dev/null 2>&1; then
  fail "the first configure should fail"
fi
[[ -f "$work/build/CMakeCache.txt" && ! -f "$work/build/build.ninja" ]] \
  || fail "the failed configure did not leave the half-made folder this test needs"
touch "$work/src/ready"
tarvo_configure "$work/build" -S "$work/src" -G Ninja >/dev/null || fail "the half-made folder was not configured again"
cmake --build "$work/build" >/dev/null || fail "the folder does not build"
[[ -f "$work/build/built" ]] || fail "nothing was built"

cmake -S "$work/src" -B "$work/make" -G "Unix Makefiles" >/dev/null
if tarvo_configure "$work/make" -S "$work/src" -G Ninja 2>"$work/make.err"; then
  fail "a Makefiles folder was accepted"
fi
for advice in "'Unix Makefiles' generator" "rm -rf '$work/make'" "TARVO_BUILD_ROOT"; do
  grep -qF "$advice" "$work/make.err" || fail "no \"$advice\" in the advice: $(cat "$work/make.err")"
done
echo "PASS"
