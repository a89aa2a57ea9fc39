#!/usr/bin/env bash
# A throw-away PostgreSQL for tests and benchmarks, on a Unix socket in a temporary folder.
#   scripts/pg-test.sh start FILE   initdb + start; writes the connection URI into FILE
#   scripts/pg-test.sh stop FILE    stops the server named in FILE and removes its folder
#   scripts/pg-test.sh crash FILE   SIGKILLs its postmaster (crash tests)
#   scripts/pg-test.sh restart FILE starts it again on the same folder (crash recovery)
# PostgreSQL refuses to run as root, so as root the server runs as the user "nobody".
# PELLORA_PG_OPTIONS adds server settings (default: fsync off, which only a crash test needs on).
set -euo pipefail
cmd=${1:-}; state=${2:-}
if [[ -z "$cmd" || -z "$state" ]]; then
  echo "usage: pg-test.sh start|stop|crash|restart FILE" >&2
  exit 2
fi
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ ! -x "$bindir/initdb" || ! -x "$bindir/pg_ctl" ]]; then
  echo "pg-test: PostgreSQL's initdb and pg_ctl are missing: install the Debian package postgresql" >&2
  exit 1
fi
run_as=()
if [[ $(id -u) -eq 0 ]]; then run_as=(runuser -u nobody --); fi

case "$cmd" in
start)
  dir=$(mktemp -d /tmp/pellora-pg-XXXXXX)
  chmod 755 "$dir"
  if [[ $(id -u) -eq 0 ]]; then chown nobody: "$dir"; fi
  if ! "${run_as[@]}" "$bindir/initdb" -D "$dir/data" -U pellora --auth=trust -E UTF8 \
      --locale=C -N >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  options=${PELLORA_PG_OPTIONS--c fsync=off -c synchronous_commit=off -c full_page_writes=off}
  echo "-c listen_addresses='' -k $dir -c max_connections=400 $options" >"$dir/options"
  if ! "${run_as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "$(cat "$dir/options")" start >/dev/null; then
    cat "$dir/server.log" >&2 || true
    rm -rf "$dir"
    exit 1
  fi
  echo "postgresql:///postgres?host=$dir&user=pellora" >"$state"
  echo "pg-test: PostgreSQL running in $dir"
  ;;
stop)
  [[ -f "$state" ]] || exit 0
  dir=$(sed -n 's/.*host=\([^&]*\).*/\1/p' "$state")
  if [[ -n "$dir" && -d "$dir/data" ]]; then
    "${run_as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
  fi
  rm -f "$state"
  ;;
crash)
  dir=$(sed -n 's/.*host=\([^&]*\).*/\1/p' "$state")
  kill -9 "$(head -n 1 "$dir/data/postmaster.pid")"
  ;;
restart)
  dir=$(sed -n 's/.*host=\([^&]*\).*/\1/p' "$state")
  # The killed postmaster's backends notice its death and leave within moments; until they
  # have, the old shared memory is in use and a new postmaster refuses to start.
  for _ in $(seq 1 30); do
    if "${run_as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
        -o "$(cat "$dir/options")" start >/dev/null 2>&1; then
      exit 0
    fi
    sleep 1
  done
  echo "pg-test: PostgreSQL in $dir does not start again" >&2
  exit 1
  ;;
*)
  echo "usage: pg-test.sh start|stop|crash|restart FILE" >&2
  exit 2
  ;;
esac
