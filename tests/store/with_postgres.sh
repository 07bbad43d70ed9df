#!/usr/bin/env bash
# Runs a test program with a PostgreSQL server of its own (pg_server.sh), its
# URL in TARVO_TEST_POSTGRES; the server is ended by process id afterwards,
# whatever happened. Exit 77 (skipped) only where the server's binaries are
# missing.
#
# usage: with_postgres.sh WORK_DIR PROGRAM [ARGS...]
set -euo pipefail
usage="usage: with_postgres.sh WORK_DIR PROGRAM [ARGS...]"
work="${1:?$usage}"
shift
(($# > 0)) || { echo "$usage" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=pg_server.sh
source "$here/pg_server.sh"
if ! pg_binaries >/dev/null; then
  echo "SKIP: no PostgreSQL server binaries in /usr/lib/postgresql (scripts/setup installs postgresql)"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
pg_start "$work/pg"
status=0
TARVO_TEST_POSTGRES="$pg_url" "$@" || status=$?
pg_stop
exit "$status"
