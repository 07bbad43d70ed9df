# shellcheck shell=bash
# Bookkeeping of the processes a script starts, so that it ends exactly those,
# by process id, and nothing of its own outlives it. Source this file; it
# defines:
#   pids                       the array of process ids to end: pids+=("$!")
#   tarvo_end_processes        TERM each of them, then reap them
#   await WHAT COMMAND...      retry COMMAND every 50 ms for up to 15 s; on
#                              time-out call the script's own `fail` with WHAT

pids=()

tarvo_end_processes() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

await() {
  local what="$1" tries
  shift
  for ((tries = 0; tries < 300; tries++)); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for $what"
}
