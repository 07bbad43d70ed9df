# shellcheck shell=bash
# The harness of the process tests: start programs, wait for what they are
# to do, and end exactly what was started, by process id, whatever happens.
# Source it from a bash script (set -euo pipefail or not, both work):
#
#   tarvo_start COMMAND...      start COMMAND in the background (redirect the
#                               call to redirect the command); its pid in
#                               $tarvo_pid, noted in `pids` to be ended at exit
#   await [-t SECONDS] WHAT COMMAND...
#                               run COMMAND every 50 ms until it succeeds, for
#                               up to SECONDS (default $TARVO_AWAIT_SECONDS or
#                               30); on time-out `fail "timed out ... WHAT"`
#   tarvo_wait [-t SECONDS] PID WHAT
#                               await the end of PID (started by this shell);
#                               its exit status in $tarvo_status (again for
#                               one already waited for)
#   tarvo_stop [-t SECONDS] [-SIGNAL] PID WHAT
#                               send SIGNAL (TERM) to PID unless it has been
#                               waited for, then tarvo_wait
#   tarvo_stop_gpsfake PID      end gpsfake (started by tarvo_start), and the
#                               gpsd it started if that one stays behind
#   tarvo_end_processes         TERM every noted process that still runs, wait
#                               a bounded time for it, KILL what is left; run
#                               at exit (also on INT and TERM)
#   tarvo_at_exit COMMAND...    run COMMAND at exit, before the processes are
#                               ended (a tmux server, a Wine prefix)
#   fail MESSAGE                say FAIL and why, show the end of every file in
#                               `tarvo_logs` (and call on_fail if the script
#                               defines it), exit 1; a script that defined its
#                               own fail before sourcing this keeps it
#
# Conditions for await (each true or false, silent):
#   file_size_is FILE BYTES     file_size_at_least FILE BYTES
#   file_lines_at_least FILE N  file_has FILE REGEX (grep -E)
#   tcp_listening PORT          a socket listens on PORT (IPv4 or IPv6), seen
#                               in /proc/net without connecting to it
#   process_ended PID
# And for the simulated receiver and the logs:
#   start_simulator CLI TRANSCRIPT ARGS...
#                               CLI simulate ARGS on a pseudo-terminal of its
#                               own (redirect the call's standard error), its
#                               bytes sent written to TRANSCRIPT when it ends;
#                               once it runs, its pid in $sim_pid and the
#                               pseudo-terminal in $sim_pty
#   crlf_copy FILE COPY         COPY is FILE with each LF as CR LF, as a log
#                               holds the lines a receiver sent
#   await_log_of SENT LOG       await LOG holding as many bytes as SENT with
#                               CR LF (SENT.crlf, made here), then compare them

pids=()
tarvo_logs=()
tarvo_exit_commands=()
tarvo_pid=""
tarvo_status=0
declare -gA tarvo_statuses=() # of the processes already waited for

tarvo_start() {
  "$@" &
  tarvo_pid=$!
  pids+=("$tarvo_pid")
}

await() {
  local seconds="${TARVO_AWAIT_SECONDS:-30}"
  if [[ "$1" == -t ]]; then
    seconds="$2"
    shift 2
  fi
  local what="$1"
  shift
  # Microseconds from bash itself: no process started to read the clock.
  local start="${EPOCHREALTIME/[.,]/}" now
  until "$@" >/dev/null 2>&1; do
    now="${EPOCHREALTIME/[.,]/}"
    if ((now - start > seconds * 1000000)); then
      fail "timed out after $seconds s waiting for $what"
    fi
    sleep 0.05
  done
}

# Ended: not among this shell's running jobs, and for a process it did not
# start, gone.
process_ended() {
  local running
  running="$(jobs -rp)"
  if [[ $'\n'"$running"$'\n' == *$'\n'"$1"$'\n'* ]]; then return 1; fi
  ! kill -0 "$1" 2>/dev/null
}

tarvo_forget() {
  local pid kept=()
  for pid in "${pids[@]}"; do
    [[ "$pid" == "$1" ]] || kept+=("$pid")
  done
  pids=("${kept[@]}")
}

tarvo_wait() {
  local timeout=()
  if [[ "$1" == -t ]]; then
    timeout=(-t "$2")
    shift 2
  fi
  local pid="$1" what="$2"
  if [[ -z "${tarvo_statuses[$pid]:-}" ]]; then
    await "${timeout[@]}" "$what to end" process_ended "$pid"
    local status=0
    wait "$pid" || status=$?
    tarvo_statuses[$pid]=$status
    tarvo_forget "$pid"
  fi
  # shellcheck disable=SC2034  # for the caller
  tarvo_status=${tarvo_statuses[$pid]}
}

tarvo_stop() {
  local timeout=() signal=-TERM
  if [[ "$1" == -t ]]; then
    timeout=(-t "$2")
    shift 2
  fi
  if [[ "$1" == -* ]]; then
    signal="$1"
    shift
  fi
  if [[ -z "${tarvo_statuses[$1]:-}" ]]; then kill "$signal" "$1" 2>/dev/null || true; fi
  tarvo_wait "${timeout[@]}" "$1" "$2"
}

tarvo_stop_gpsfake() {
  local fake="$1" daemons daemon
  # gpsd is gpsfake's child: known by process id before gpsfake goes.
  mapfile -t daemons < <(pgrep -P "$fake" || true)
  tarvo_stop "$fake" "gpsfake"
  # tail --pid returns when the process is gone.
  for daemon in "${daemons[@]}"; do
    timeout 10 tail -s 0.05 --pid="$daemon" -f /dev/null || kill "$daemon" 2>/dev/null || true
  done
}

tarvo_at_exit() {
  tarvo_exit_commands+=("$(printf '%q ' "$@")")
}

# The noted processes that still run: only those are signalled, so that the
# number of one that has ended and been reaped is never used again.
tarvo_running() {
  local running pid
  running="$(jobs -rp)"
  for pid in "${pids[@]}"; do
    if [[ $'\n'"$running"$'\n' == *$'\n'"$pid"$'\n'* ]]; then echo "$pid"; fi
  done
}

tarvo_end_processes() {
  local running=() left=() pid start="${EPOCHREALTIME/[.,]/}"
  mapfile -t running < <(tarvo_running)
  for pid in "${running[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  # A Wine program may take a moment to pass the signal on; one that ignores
  # it for 10 s is ended for good. (This shell reaps its children as they
  # end, so kill -0 fails for each one gone.)
  while :; do
    left=()
    for pid in "${running[@]}"; do
      if kill -0 "$pid" 2>/dev/null; then left+=("$pid"); fi
    done
    running=("${left[@]}")
    ((${#running[@]} > 0 && ${EPOCHREALTIME/[.,]/} - start < 10000000)) || break
    sleep 0.05
  done
  for pid in "${running[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}

tarvo_exit() {
  local command
  for command in "${tarvo_exit_commands[@]}"; do
    eval "$command" || true
  done
  tarvo_end_processes
}
trap tarvo_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A script that has its own fail (scripts/run, scripts/soak) keeps it.
if ! declare -F fail >/dev/null; then
  fail() {
    echo "FAIL: $*" >&2
    local file
    for file in "${tarvo_logs[@]}"; do
      if [[ -s "$file" ]]; then
        echo "--- $file (last 30 lines)" >&2
        tail -n 30 "$file" >&2
      fi
    done
    if declare -F on_fail >/dev/null; then
      on_fail >&2 || true
    fi
    exit 1
  }
fi

file_size_is() { [[ -f "$1" && "$(wc -c <"$1")" -eq "$2" ]]; }
file_size_at_least() { [[ -f "$1" && "$(wc -c <"$1")" -ge "$2" ]]; }
file_lines_at_least() { [[ -f "$1" && "$(wc -l <"$1")" -ge "$2" ]]; }
file_has() { grep -qE -- "$2" "$1" 2>/dev/null; }

tcp_listening() {
  local hex
  printf -v hex ':%04X' "$1"
  # Field 2 is the local address:port in hex, field 4 the state (0A: listen).
  awk -v port="$hex" 'substr($2, length($2) - 4) == port && $4 == "0A" { found = 1 } END { exit !found }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

start_simulator() {
  local cli="$1" transcript="$2"
  shift 2
  rm -f "$transcript.path"
  tarvo_start "$cli" simulate "$@" --transcript "$transcript" >"$transcript.path"
  # shellcheck disable=SC2034  # for the caller
  sim_pid=$tarvo_pid
  await "simulate to print its pseudo-terminal" file_size_at_least "$transcript.path" 1
  sim_pty=$(head -n 1 "$transcript.path")
  [[ -c "$sim_pty" ]] || fail "simulate gave '$sim_pty', no terminal device"
}

crlf_copy() { awk '{ printf "%s\r\n", $0 }' "$1" >"$2"; }

await_log_of() {
  local sent="$1" log="$2"
  crlf_copy "$sent" "$sent.crlf"
  await "$log to hold the $(wc -l <"$sent") lines of $sent" file_size_is "$log" "$(wc -c <"$sent.crlf")"
  cmp "$sent.crlf" "$log" >&2 || fail "$log differs from the lines of $sent"
}
