#!/usr/bin/env bash
# A throw-away PostgreSQL for tests and benchmarks, on a Unix socket in a temporary folder.
#   scripts/pg-test.sh start FILE   initdb + start; writes the connection URI into FILE
#   scripts/pg-test.sh stop FILE    stops the server named in FILE and removes its folder
# PostgreSQL refuses to run as root, so as root the server runs as the user "nobody".
# PELLORA_PG_OPTIONS adds server settings (default: fsync off, which only a crash test needs on).
set -euo pipefail
cmd=${1:-}; state=${2:-}
if [[ -z "$cmd" || -z "$state" ]]; then
  echo "usage: pg-test.sh start|stop FILE" >&2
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
  options=${PELLORA_PG_OPTIONS:--c fsync=off -c synchronous_commit=off -c full_page_writes=off}
  if ! "${run_as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -k $dir -c max_connections=400 $options" start >/dev/null; then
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
*)
  echo "usage: pg-test.sh start|stop FILE" >&2
  exit 2
  ;;
esac
