#!/usr/bin/env bash
# Whole-server measurements on one machine, run by hand (minutes, not for CI):
#   scripts/bench-cluster.sh [BUILD] [PLAYERS]
# On a durable PostgreSQL of its own (fsync on) with PLAYERS players (default 1000000):
#  1. the same mixed load (top, mine, submit, login) on 1 and on 4 pellora-server processes,
#     and identical answers from all 4;
#  2. 1000 slow or idle connections and 256 password guessers beside one good client (its
#     top list and neighbourhood latencies);
#  3. submissions under load, then SIGKILL of every server and of the postmaster, restart,
#     and every answered submission checked, three times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
players=${2:-1000000}
seconds=${SECONDS_PER_RUN:-15}
load="$build/bench/server_load"
srv="$build/bin/pellora-server"
work=$(mktemp -d /tmp/pellora-cluster-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  bash "$root/scripts/pg-test.sh" stop "$work/pg.uri" || true
  rm -rf "$work"
}
trap cleanup EXIT

PELLORA_PG_OPTIONS="-c shared_buffers=1GB -c max_wal_size=4GB" \
  bash "$root/scripts/pg-test.sh" start "$work/pg.uri" >/dev/null
db=$(cat "$work/pg.uri")
echo "== populate $players players"
"$load" populate --db "$db" --players "$players"

start_servers() { # N -> ports in $work/ports
  local n=$1 ports=()
  pids=()
  for i in $(seq 1 "$n"); do
    "$srv" --port 0 --db "$db" --addend 4177 >"$work/s$i.out" 2>/dev/null &
    pids+=($!)
  done
  for i in $(seq 1 "$n"); do
    for _ in $(seq 1 100); do grep -q listening "$work/s$i.out" 2>/dev/null && break; sleep 0.1; done
    ports+=("$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/s$i.out")")
  done
  (IFS=,; echo "${ports[*]}") >"$work/ports"
}
stop_servers() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}

# NOTE: every request of the load comes from 127.0.0.1, so the per-address limits would
# answer 429; the measured load is one of many players, not one guesser.
for n in 1 4; do
  start_servers "$n"
  echo "== mixed load on $n server(s), 64 clients, ${seconds}s"
  "$load" mixed --ports "$(cat "$work/ports")" --players "$players" --threads 64 --seconds "$seconds"
  if [[ $n -eq 4 ]]; then
    "$load" compare --ports "$(cat "$work/ports")" --players "$players" --samples 200
  fi
  stop_servers
done

start_servers 1
echo "== 1000 slow/idle connections, 256 guessers, one good client, ${seconds}s"
"$load" attack --ports "$(cat "$work/ports")" --players "$players" --idle 1000 --guessers 256 --seconds "$seconds"
stop_servers

for round in 1 2 3; do
  start_servers 4
  "$load" submit --ports "$(cat "$work/ports")" --players "$players" --threads 32 --log "$work/acks" &
  loader=$!
  sleep 5
  kill -9 "${pids[@]}"
  bash "$root/scripts/pg-test.sh" crash "$work/pg.uri"
  kill -9 "$loader" 2>/dev/null || true
  wait "$loader" 2>/dev/null || true
  pids=()
  bash "$root/scripts/pg-test.sh" restart "$work/pg.uri"
  echo "== crash $round: every server and the postmaster killed under load"
  "$load" verify --db "$db" --log "$work/acks"
done
