#!/usr/bin/env bash
# Whole-server measurements on one machine, run by hand (minutes, not for CI):
#   scripts/bench-cluster.sh [BUILD] [PLAYERS]
# On a durable PostgreSQL of its own (fsync on) with PLAYERS players (default 1000000):
#  1. scale-out pinned as machines would run it: server i on cores 2i and 2i+1, PostgreSQL on
#     PG_CORES (default 8-11), the load generator on LOAD_CORES (default 12-14); 1, 2 and 4
#     servers on the read mix (top, mine), the write mix (submit) and the mixed load (with
#     login), the CPU seconds each side used, PostgreSQL's wait events sampled every 100 ms
#     from pg_stat_activity during the write mix, and identical answers from all 4;
#  2. 1000 slow or idle connections and 256 password guessers beside one good client (its
#     top list and neighbourhood latencies);
#  3. submissions under load, then SIGKILL of every server and of the postmaster, restart,
#     and every answered submission checked, three times;
#  4. (part "baseline", not in the default) what the stores do by themselves, for the per-core
#     budgets: Redis (redis-benchmark, 64 clients) on a sorted set of PLAYERS members: the top
#     100, ZREVRANK of a random member and a 100-row ZREVRANGE, with Redis's CPU seconds;
#     pgbench's one-row durable UPDATE (64 clients) on the same PostgreSQL; a bare SQLite loop
#     of one UPDATE per commit (WAL, synchronous=FULL) on the same disk.
# PARTS (default "scale attack crash") picks the parts, MIXES ("read write all") the loads of
# part 1 (also "top" or "mine": that kind alone), SERVERS ("1 2 4") its server counts;
# SECONDS_PER_RUN (15) is each point's length; SERVER_OPTIONS go to every server; REDIS_CORE (0)
# and REDIS_RATE (30000 requests per second of a point, per command) shape the Redis runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
players=${2:-1000000}
seconds=${SECONDS_PER_RUN:-15}
parts=" ${PARTS:-scale attack crash} "
pg_cores=${PG_CORES:-8-11}
load_cores=${LOAD_CORES:-12-14}
read -r -a server_options <<<"${SERVER_OPTIONS:-}"
load="$build/bench/server_load"
srv="$build/bin/pellora-server"
work=$(mktemp -d /tmp/pellora-cluster-XXXXXX)
pids=()
helpers=() # the load generator and the wait-event sampler of a scale-out point
cleanup() {
  for p in "${pids[@]}" "${helpers[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  bash "$root/scripts/pg-test.sh" stop "$work/pg.uri" || true
  rm -rf "$work"
}
trap cleanup EXIT

PELLORA_PG_OPTIONS="-c shared_buffers=1GB -c max_wal_size=4GB" \
  taskset -c "$pg_cores" bash "$root/scripts/pg-test.sh" start "$work/pg.uri" >/dev/null
db=$(cat "$work/pg.uri")
if [[ "$parts" != " baseline " ]]; then
  echo "== populate $players players"
  "$load" populate --db "$db" --players "$players"
fi

start_servers() { # N [pin] -> ports in $work/ports
  local n=$1 pin=${2:-} ports=()
  pids=()
  for i in $(seq 1 "$n"); do
    local cores=()
    [[ -n "$pin" ]] && cores=(taskset -c "$((2 * i - 2)),$((2 * i - 1))")
    "${cores[@]}" "$srv" --port 0 --db "$db" --addend 4177 ${server_options[@]+"${server_options[@]}"} >"$work/s$i.out" 2>/dev/null &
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
pgdir=$(sed -n 's/.*host=\([^&]*\).*/\1/p' "$work/pg.uri")
cpu_of() { # PIDS... -> their CPU seconds (user + system) so far
  local total=0 t
  for pid in "$@"; do
    t=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
    total=$((total + t))
  done
  awk -v t="$total" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / hz }'
}
pg_cpu() { # PostgreSQL's CPU seconds so far, backends that have ended included (pgbench's)
  local pm
  pm=$(head -n 1 "$pgdir/data/postmaster.pid")
  awk -v own="$(awk '{ print $16 + $17 }' "/proc/$pm/stat")" -v live="$(cpu_of $(pg_pids))" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", own / hz + live }'
}
pg_pids() { echo "$(head -n 1 "$pgdir/data/postmaster.pid") $(ps -o pid= --ppid "$(head -n 1 "$pgdir/data/postmaster.pid")")"; }
# NOTE: each player's requests come from an address of its own (127.a.b.c), so the
# per-address limits see a crowd, not one guesser.
if [[ "$parts" == *" scale "* ]]; then
  echo "== scale-out: nproc $(nproc); server i on cores 2i-2,2i-1; PostgreSQL on $pg_cores; load on $load_cores; 64 clients, ${seconds}s a point"
  for mix in ${MIXES:-read write all}; do
    for n in ${SERVERS:-1 2 4}; do
      start_servers "$n" pin
      sleep 1 # the servers' pools connect
      before_srv=$(cpu_of "${pids[@]}")
      before_pg=$(cpu_of $(pg_pids))
      sampler=""
      if [[ $mix == write ]]; then
        # One psql session samples the active backends' wait events every 100 ms.
        for _ in $(seq 1 $((seconds * 10))); do
          echo "SELECT COALESCE(wait_event_type, 'CPU') || ':' || COALESCE(wait_event, '-') FROM pg_stat_activity WHERE backend_type = 'client backend' AND state = 'active' AND pid <> pg_backend_pid();"
          echo "SELECT pg_sleep(0.1);"
        done >"$work/sample.sql"
        taskset -c "$load_cores" psql -X -At "$db" -f "$work/sample.sql" >"$work/waits" 2>/dev/null &
        sampler=$!
        helpers+=("$sampler")
      fi
      echo "-- $mix mix on $n server(s)"
      timeout $((seconds + 60)) taskset -c "$load_cores" "$load" mixed --mix "$mix" \
        --ports "$(cat "$work/ports")" --players "$players" --threads 64 --seconds "$seconds" >"$work/mixed.out" &
      loader=$!
      helpers+=("$loader")
      wait "$loader"
      cat "$work/mixed.out"
      echo "cpu_s servers=$(awk -v a="$(cpu_of "${pids[@]}")" -v b="$before_srv" 'BEGIN { print a - b }') postgres=$(awk -v a="$(cpu_of $(pg_pids))" -v b="$before_pg" 'BEGIN { print a - b }') (of ${seconds}s)"
      if [[ -n "$sampler" ]]; then
        wait "$sampler" || true
        echo "wait events of active backends (share of $(grep -vc '^$' "$work/waits") samples):"
        grep -v '^$' "$work/waits" | sort | uniq -c | sort -rn | head -n 8 |
          awk -v t="$(grep -vc '^$' "$work/waits")" '{ printf "  %5.1f%% %s\n", 100 * $1 / t, $2 }'
      fi
      if [[ $n -eq 4 && $mix == read ]]; then
        "$load" compare --ports "$(cat "$work/ports")" --players "$players" --samples 200
      fi
      stop_servers
    done
  done
fi

if [[ "$parts" == *" attack "* ]]; then
start_servers 1
echo "== 1000 slow/idle connections, 256 guessers, one good client, ${seconds}s ($(uptime | sed 's/.*load/load/'))"
# The kernel's counters over the run: dropped accepts or retransmits would show in the good
# client's latencies as TCP's 200 ms (or SYN's 1 s) retransmit times, not as queueing.
command -v nstat >/dev/null && nstat -n >/dev/null 2>&1
"$load" attack --ports "$(cat "$work/ports")" --players "$players" --idle 1000 --guessers 256 --seconds "$seconds"
if command -v nstat >/dev/null; then
  counters=$(nstat 2>/dev/null | awk '$1 ~ /ListenOverflows|ListenDrops|TcpRetransSegs|TCPTimeouts|TCPSynRetrans/ { printf "%s %s  ", $1, $2 }')
  echo "kernel counters over the run (listen drops, retransmits, time-outs): ${counters:-none}"
fi
stop_servers
fi

if [[ "$parts" == *" baseline "* ]]; then
  # What the stores themselves do, for the per-core budgets: Redis (one core, single-threaded)
  # on a sorted set of the same size, and PostgreSQL's and SQLite's own one-row durable update.
  command -v redis-server >/dev/null || { echo "bench-cluster: redis-server missing: scripts/install-deps.sh --bench" >&2; exit 1; }
  rport=$((20000 + $$ % 20000))
  taskset -c "${REDIS_CORE:-0}" redis-server --port "$rport" --bind 127.0.0.1 --save '' --appendonly no \
    --dir "$work" --daemonize no >"$work/redis.log" 2>&1 &
  rpid=$!
  pids+=("$rpid")
  for _ in $(seq 1 50); do redis-cli -p "$rport" ping >/dev/null 2>&1 && break; sleep 0.1; done
  # Members named by 12 digits, which is what redis-benchmark's __rand_int__ becomes.
  awk -v n="$players" 'BEGIN { srand(7); for (i = 0; i < n; i += 1000) { printf "ZADD board"; for (j = i; j < i + 1000 && j < n; j++) printf " %d %012d", int(4000 + 1200 * (rand() + rand() + rand() - 1.5) * 1.4), j; printf "\n" } }' |
    redis-cli -p "$rport" >/dev/null
  echo "== Redis on core ${REDIS_CORE:-0}: $(redis-cli -p "$rport" zcard board) members; redis-benchmark on $load_cores, 64 clients, ${seconds}s-ish each"
  redis_kind() { # NAME COMMAND... -> answers/s and Redis CPU seconds per 1000 answers
    local name=$1 before after n
    shift
    n=$((seconds * ${REDIS_RATE:-30000}))
    before=$(cpu_of "$rpid")
    line=$(timeout $((seconds * 4 + 30)) taskset -c "$load_cores" redis-benchmark -p "$rport" -c 64 -n "$n" -r "$players" -q "$@" 2>/dev/null | tr '\r' '\n' | grep -a 'requests per second' | tail -n 1)
    after=$(cpu_of "$rpid")
    awk -v name="$name" -v l="$line" -v n="$n" -v c="$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')" \
      'BEGIN { split(l, f, " "); for (i in f) if (f[i] + 0 > 0 && f[i] ~ /^[0-9.]+$/) { rate = f[i]; break } printf "%-10s %s | redis cpu %.2f s for %d answers: %.0f answers per core-second\n", name, l, c, n, (c > 0 ? n / c : 0) }'
  }
  redis_kind top ZREVRANGE board 0 99 WITHSCORES
  redis_kind rank ZREVRANK board __rand_int__
  redis_kind range100 ZREVRANGE board 500000 500099 WITHSCORES
  kill "$rpid"; wait "$rpid" 2>/dev/null || true

  echo "== pgbench: one-row UPDATE per transaction, synchronous commit, 64 clients, ${seconds}s (PostgreSQL on $pg_cores)"
  psql -X -q "$db" -c "CREATE TABLE IF NOT EXISTS bench_one (id int PRIMARY KEY, v bigint NOT NULL)" \
    -c "INSERT INTO bench_one SELECT g, 0 FROM generate_series(1, $players) g ON CONFLICT DO NOTHING" \
    -c "SHOW synchronous_commit" -c "SHOW fsync"
  printf '\\set id random(1, %d)\nUPDATE bench_one SET v = v + 1 WHERE id = :id;\n' "$players" >"$work/one.sql"
  before_pg=$(pg_cpu)
  timeout $((seconds + 60)) taskset -c "$load_cores" pgbench -n -c 64 -j 3 -T "$seconds" -f "$work/one.sql" "$db" 2>&1 |
    grep -E 'tps|latency average'
  echo "cpu_s postgres=$(awk -v a="$(pg_cpu)" -v b="$before_pg" 'BEGIN { print a - b }') (of ${seconds}s)"
  psql -X -q "$db" -c "DROP TABLE bench_one"

  echo "== SQLite: one UPDATE per commit (WAL, synchronous=FULL), one thread, ${seconds}s, in $work"
  python3 - "$work/one.sqlite" "$seconds" <<'PY'
import random, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=WAL"); db.execute("PRAGMA synchronous=FULL")
db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER NOT NULL)")
db.execute("BEGIN"); db.executemany("INSERT INTO t VALUES (?, 0)", ((i,) for i in range(100000))); db.execute("COMMIT")
n, end, c0 = 0, time.time() + float(sys.argv[2]), time.process_time()
t0 = time.time()
while time.time() < end:
    db.execute("BEGIN"); db.execute("UPDATE t SET v = v + 1 WHERE id = ?", (random.randrange(100000),)); db.execute("COMMIT")
    n += 1
t = time.time() - t0
print(f"sqlite one-row durable updates: {n} in {t:.1f}s = {n / t:.0f}/s, cpu {time.process_time() - c0:.1f}s")
PY
fi

[[ "$parts" == *" crash "* ]] || exit 0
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
