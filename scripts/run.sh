#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DPELLORA_TESTS=OFF -DPELLORA_BENCH=OFF
bin="$root/build/bin"
if [[ -x "$bin/pellora" && -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$bin/pellora" "$@"
elif [[ -x "$bin/pellora-sim" ]]; then
  echo "no display: running the headless game (pellora-sim) instead of the window"
  exec "$bin/pellora-sim" "$@"
else
  echo "built the engine layer into $root/build; the game itself is not built yet"
fi
