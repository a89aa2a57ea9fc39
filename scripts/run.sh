#!/usr/bin/env bash
# Installs what is missing, builds, starts the local ranking server and runs the game against it.
# Extra arguments go to the game (pellora, or pellora-sim when there is no display).
# --web: builds the browser version instead and serves it on 127.0.0.1 (open the address shown).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
web=0
if [[ "${1:-}" == "--web" ]]; then
  web=1
  shift
  bash "$root/scripts/install-deps.sh" --web
else
  bash "$root/scripts/install-deps.sh"
fi
bash "$root/scripts/build.sh" "$root/build" -DPELLORA_TESTS=OFF -DPELLORA_BENCH=OFF
bin="$root/build/bin"

data_dir=${PELLORA_DATA_DIR:-"${XDG_DATA_HOME:-$HOME/.local/share}/pellora"}
mkdir -p "$data_dir"

# The ranking server on a free loopback port, its database beside the save files.
server_log="$data_dir/ranking-server.log"
"$bin/pellora-server" --host 127.0.0.1 --port 0 --db "$data_dir/ranking.db" >"$data_dir/ranking-server.out" 2>"$server_log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
server_url=$(pellora_server_url "$data_dir/ranking-server.out" "$server_pid") || server_url=""
if [[ -z "$server_url" ]]; then
  echo "the ranking server did not start (see $server_log); playing offline"
  server_args=()
else
  echo "ranking server: $server_url (database $data_dir/ranking.db)"
  # The best score goes with its round's log; the server replays it before it ranks the score.
  server_args=(--server "$server_url" --send-round-log)
fi

if (( web )); then
  bash "$root/scripts/build-web.sh" "$root/build/web"
  query=""
  # As for the desktop: the best goes with its round's log (?roundlog=1), which the server replays.
  [[ -n "$server_url" ]] && query="?server=$server_url&roundlog=1"
  echo "the game in the browser: open the address below${query:+ followed by $query}"
  node "$root/apps/web/serve.js" "$root/build/web/site" "${PELLORA_WEB_PORT:-0}"
elif [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  "$bin/pellora" --data-dir "$data_dir" "${server_args[@]}" "$@"
else
  echo "no display: running the headless game (pellora-sim) instead of the window"
  "$bin/pellora-sim" --data-dir "$data_dir" "${server_args[@]}" "$@"
fi
