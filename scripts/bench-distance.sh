#!/usr/bin/env bash
# The ranking server at a distance, run by hand (a minute or two, not for CI):
#   scripts/bench-distance.sh [BUILD] [PLAYERS]
# PostgreSQL, one pellora-server and the load generator each in a network namespace of its
# own, joined by a bridge in a fourth (10.77.0.0/24, nothing routed out). The database's link
# runs through vde_switch and wirefilter, so that every packet between server and database
# waits DELAY_MS (default 1) each way; the load's link has no delay. For each request kind
# (login, register, top, mine, submit), REQUESTS (default 300) requests one at a time on fresh
# connections, with and without the delay: p50/p99, and the statements the database ran per
# request (pg_stat_statements, reset before each kind: top-level statements are round trips,
# those inside a server-side function are counted apart; each statement's mean time in the database).
# Needs root and `scripts/install-deps.sh --bench`. Everything it makes (namespaces, taps,
# vde_switch, wirefilter, the servers, PostgreSQL) goes at exit, failure or Ctrl-C included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
players=${2:-100000}
requests=${REQUESTS:-300}
delay=${DELAY_MS:-1}
load="$build/bench/server_load"
srv="$build/bin/pellora-server"
for tool in vde_switch wirefilter ip taskset; do
  command -v "$tool" >/dev/null || { echo "bench-distance: $tool missing: scripts/install-deps.sh --bench" >&2; exit 1; }
done
[[ $(id -u) -eq 0 ]] || { echo "bench-distance: network namespaces need root" >&2; exit 1; }

p="pdist$$" # namespace and device prefix, unique per run
net="${p}n" db="${p}d" app="${p}a" gen="${p}l"
work=$(mktemp -d /tmp/pellora-distance-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  set +e
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  stop_wirefilter
  [[ -f "$work/switch.pid" ]] && kill "$(cat "$work/switch.pid")" 2>/dev/null
  [[ -f "$work/pg.uri" ]] && bash "$root/scripts/pg-test.sh" stop "$work/pg.uri"
  sleep 0.2
  for ns in "$net" "$db" "$app" "$gen"; do ip netns del "$ns" 2>/dev/null; done
  rm -rf "$work"
}
stop_wirefilter() {
  # The wirefilter's shell leads a session and group of its own (setsid): end that group.
  if [[ -f "$work/wire.pid" ]]; then
    kill -- "-$(cat "$work/wire.pid")" 2>/dev/null || true
    rm -f "$work/wire.pid"
    sleep 0.2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

inns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

echo "== network: namespaces $net (bridge) $db (10.77.0.1) $app (10.77.0.2) $gen (10.77.0.3)"
for ns in "$net" "$db" "$app" "$gen"; do
  ip netns add "$ns"
  inns "$ns" ip link set lo up
done
inns "$net" ip link add br0 type bridge
inns "$net" ip link set br0 up
host=1
for ns in "$db" "$app" "$gen"; do
  ip link add "${ns}x" type veth peer name "${ns}y"
  ip link set "${ns}x" netns "$ns"
  ip link set "${ns}y" netns "$net"
  inns "$ns" ip link set "${ns}x" name eth0
  inns "$ns" ip addr add "10.77.0.$host/24" dev eth0
  inns "$ns" ip link set eth0 up
  inns "$net" ip link set "${ns}y" up
  host=$((host + 1))
done
inns "$net" ip link set "${app}y" master br0
inns "$net" ip link set "${gen}y" master br0
# The database's link: its veth on a bridge of its own with tap A; tap B on the network's
# bridge; vde_switch on A and wirefilter between the switch and B carry every packet.
inns "$net" ip link add br1 type bridge
inns "$net" ip link set br1 up
inns "$net" ip link set "${db}y" master br1
inns "$net" ip tuntap add dev "${p}A" mode tap
inns "$net" ip tuntap add dev "${p}B" mode tap
inns "$net" ip link set "${p}A" master br1
inns "$net" ip link set "${p}B" master br0
inns "$net" ip link set "${p}A" up
inns "$net" ip link set "${p}B" up
inns "$net" vde_switch --daemon --hub --tap "${p}A" --sock "$work/switch" \
  --pidfile "$work/switch.pid" </dev/null >"$work/switch.log" 2>&1
start_wirefilter() { # MS: 0 for none
  stop_wirefilter
  local d=()
  [[ $1 != 0 ]] && d=(-d "$1")
  inns "$net" setsid -f sh -c "echo \$\$ >'$work/wire.pid'; sleep infinity | wirefilter -v '$work/switch:tap://${p}B' ${d[*]}" \
    </dev/null >"$work/wire.log" 2>&1
  for _ in $(seq 1 50); do [[ -s "$work/wire.pid" ]] && break; sleep 0.1; done
  sleep 0.5
}
# Static neighbours: no ARP on the delayed link.
for a in 1 2 3; do
  for b in 1 2 3; do
    [[ $a == "$b" ]] && continue
    ns=$([[ $a == 1 ]] && echo "$db" || ([[ $a == 2 ]] && echo "$app" || echo "$gen"))
    peer=$([[ $b == 1 ]] && echo "$db" || ([[ $b == 2 ]] && echo "$app" || echo "$gen"))
    mac=$(inns "$peer" cat /sys/class/net/eth0/address)
    inns "$ns" ip neigh replace "10.77.0.$b" lladdr "$mac" dev eth0 nud permanent
  done
done
start_wirefilter "$delay"

echo "== PostgreSQL in $db (durable: fsync and synchronous commit on)"
PELLORA_PG_OPTIONS="-c listen_addresses=10.77.0.1 -c shared_buffers=512MB -c max_wal_size=4GB \
  -c shared_preload_libraries=pg_stat_statements -c pg_stat_statements.track=all" \
  inns "$db" bash "$root/scripts/pg-test.sh" start "$work/pg.uri" >/dev/null
socket=$(cat "$work/pg.uri")
pgdir=$(sed -n 's/.*host=\([^&]*\).*/\1/p' "$work/pg.uri")
echo "host all all 10.77.0.0/24 trust" >>"$pgdir/data/pg_hba.conf"
psql -X -q "$socket" -c "SELECT pg_reload_conf()" -c "CREATE EXTENSION pg_stat_statements" >/dev/null
remote="postgresql://pellora@10.77.0.1:5432/postgres"
# PG_SESSION: settings for the server's database sessions, e.g. "plan_cache_mode=force_custom_plan"
# (passed in the URI as libpq's options; the SELECT 1 probe uses them too).
if [[ -n "${PG_SESSION:-}" ]]; then
  remote+="?options=$(printf -- '-c %s' "$PG_SESSION" | sed 's/ /%20/g; s/=/%3D/g')"
  echo "== the server's sessions: ${PG_SESSION}"
fi
"$load" populate --db "$socket" --players "$players"

rtt() { # the server's namespace to the database: SELECT 1 on one connection, median of 20
  inns "$app" psql -X -At "$remote" -f <(echo '\timing on'; for _ in $(seq 1 21); do echo 'SELECT 1;'; done) |
    sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' | tail -n 20 | sort -n | sed -n 10p
}

echo "== one pellora-server in $app on 10.77.0.2:8080"
# The load comes from one address (10.77.0.3): the per-address limits are opened for it.
# Not through inns: a function run with & is a subshell, and $! would be that subshell, not the
# server (which then outlives the cleanup); ip netns exec execs the server in its place.
ip netns exec "$app" "$srv" --host 10.77.0.2 --port 8080 --db "$remote" --addend 4177 \
  --requests-per-address 1000000,1000000 --hashes-per-address 1000000,1000000 \
  --connections-per-address 100000 >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 1 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$work/server.out" || { cat "$work/server.err" >&2; exit 1; }

first=0
for d in "$delay" 0; do
  start_wirefilter "$d"
  echo "== wirefilter delay ${d} ms each way; SELECT 1 from the server's namespace: $(rtt) ms (median)"
  timeout 60 ip netns exec "$gen" "$load" sequence --host 10.77.0.2 --ports 8080 --kind top --requests 20 >/dev/null
  printf '%-8s %s\n' kind "latency (ms) from the load's namespace | statements per request (by PostgreSQL)"
  for kind in login register top mine submit; do
    psql -X -q "$socket" -c "SELECT pg_stat_statements_reset()" >/dev/null
    line=$(timeout 120 ip netns exec "$gen" "$load" sequence --host 10.77.0.2 --ports 8080 --kind "$kind" \
      --requests "$requests" --first "$first" --seed "$((first + 7))" | head -n 1)
    # Top-level statements are the round trips; those inside a server-side function
    # (pellora_submit) run in the database and are counted apart.
    stats=$(psql -X -At -F ' ' "$socket" -c "SELECT COALESCE(sum(calls) FILTER (WHERE toplevel), 0), COALESCE(sum(calls) FILTER (WHERE NOT toplevel), 0), string_agg(calls || 'x ' || round(mean_exec_time::numeric, 2) || 'ms ' || left(regexp_replace(query, '\s+', ' ', 'g'), 60), ' | ' ORDER BY calls DESC) FILTER (WHERE toplevel) FROM pg_stat_statements WHERE query NOT LIKE '%pg_stat_statements%'")
    read -r top nested rest <<<"$stats"
    per=$(awk -v t="$top" -v u="$nested" -v n="$requests" 'BEGIN { printf "%.2f round trips, %.2f inside functions", t / n, u / n }')
    printf '%-8s %s | %s per request\n' "$kind" "$line" "$per"
    echo "         $rest" | cut -c1-400
  done
  first=$((first + requests))
done
