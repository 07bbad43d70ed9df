# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # tarvo_pid: set by tarvo_start (scripts/lib/processes.sh); pg_url and the rest: for the caller
# A PostgreSQL server of the test's own, never the system's service: Debian's
# binaries, a cluster made by initdb in a folder of the test, listening on
# 127.0.0.1 on a free port and on a socket in that folder. Source after
# scripts/lib/processes.sh (the server is one of its noted processes, ended
# by process id at exit and on failure):
#
#   pg_binaries              the newest /usr/lib/postgresql/N/bin, or fails
#   pg_start DIR             make the cluster in DIR (in /tmp where DIR is
#                            deep or out of nobody's reach) and start it, its
#                            log in tarvo_logs; sets
#                            pg_url (postgresql://tarvo:PASSWORD@127.0.0.1:
#                            PORT/tarvo), pg_password, pg_port, pg_pid
#   pg_stop                  a fast shutdown, awaited; a folder in /tmp removed
#   pg_halt                  the same, the cluster kept for pg_resume
#   pg_resume                start the stopped cluster again, same port
#
# initdb and postgres refuse to run as root: as root, both run as nobody
# (setpriv), in a folder given to nobody.

pg_binaries() {
  local bin
  bin=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -n 1)
  [[ -n "$bin" && -x "$bin/initdb" && -x "$bin/postgres" ]] || return 1
  echo "$bin"
}

pg_as_owner() {
  pg_owner=()
  ((EUID != 0)) || pg_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  "${pg_owner[@]}" "$@"
}

pg_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

pg_start() {
  local dir="${1:?pg_start: folder needed}"
  pg_bin=$(pg_binaries) || fail "no PostgreSQL server binaries (scripts/setup installs postgresql)"
  pg_dir="$dir"
  mkdir -p "$pg_dir"
  # The server's socket path must be short, and nobody must reach the
  # folder: else a folder of its own in /tmp, removed when it stops.
  pg_temporary=0
  if ((${#pg_dir} > 80)) || { ((EUID == 0)) && ! pg_as_owner test -x "$pg_dir/.."; }; then
    pg_dir=$(mktemp -d /tmp/tarvo-pg.XXXXXX)
    pg_temporary=1
  fi
  tarvo_logs+=("$pg_dir/server.log")
  ((EUID != 0)) || chown nobody:nogroup "$pg_dir"
  chmod 700 "$pg_dir"
  pg_password="pw-$RANDOM$RANDOM"
  printf '%s\n' "$pg_password" >"$pg_dir/pwfile"
  ((EUID != 0)) || chown nobody:nogroup "$pg_dir/pwfile"
  # Passwords over TCP, as a club server has them; trust on the folder's
  # own socket only.
  pg_as_owner "$pg_bin/initdb" -D "$pg_dir/data" -U tarvo --pwfile="$pg_dir/pwfile" --auth-host=scram-sha-256 \
    --auth-local=trust -E UTF8 --no-sync >"$pg_dir/initdb.log" 2>&1 ||
    fail "initdb failed: $(tail -n 5 "$pg_dir/initdb.log")"
  pg_port=$(pg_free_port)
  pg_resume
  pg_as_owner "$pg_bin/psql" -h "$pg_dir" -p "$pg_port" -U tarvo -d postgres -q -c 'CREATE DATABASE tarvo' \
    >>"$pg_dir/server.log" 2>&1 || fail "the test database could not be made: $(tail -n 5 "$pg_dir/server.log")"
  pg_url="postgresql://tarvo:$pg_password@127.0.0.1:$pg_port/tarvo"
}

pg_resume() {
  pg_owner=()
  ((EUID != 0)) || pg_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  # setpriv execs postgres: the pid noted is the server's own.
  tarvo_start "${pg_owner[@]}" "$pg_bin/postgres" -D "$pg_dir/data" -p "$pg_port" -k "$pg_dir" \
    -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off >>"$pg_dir/server.log" 2>&1
  pg_pid=$tarvo_pid
  await "the PostgreSQL server on port $pg_port" pg_ready_or_ended
  ! process_ended "$pg_pid" || fail "the PostgreSQL server ended: $(tail -n 5 "$pg_dir/server.log")"
}

pg_ready_or_ended() {
  process_ended "$pg_pid" || "$pg_bin/pg_isready" -q -h "$pg_dir" -p "$pg_port" -U tarvo -d postgres
}

pg_halt() {
  # SIGINT: the fast shutdown, clients cut off as by a server that went away.
  tarvo_stop -INT "$pg_pid" "the PostgreSQL server"
}

pg_stop() {
  pg_halt
  ((pg_temporary == 0)) || rm -rf "$pg_dir"
}
