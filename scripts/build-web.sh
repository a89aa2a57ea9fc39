#!/usr/bin/env bash
# Builds the game for the browser: scripts/build-web.sh [DIR]  (default build-web)
# DIR/site/ then holds the static files: index.html, pellora.js, pellora.wasm, pellora.data (the
# asset pack). The asset pack comes from the native build (build/, built here when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build-web"}
native=${PELLORA_NATIVE_BUILD:-"$root/build"}
jobs=${PELLORA_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [[ ! -d "$native/bin/assets" ]]; then
  bash "$root/scripts/build.sh" "$native" -DPELLORA_TESTS=OFF -DPELLORA_BENCH=OFF
fi
cmake --build "$native" --target assets -j "$jobs" >/dev/null 2>&1 || true
# Debian's emscripten finds its JavaScript modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$dir"
emcmake cmake -S "$root/apps/web" -B "$dir" -DPELLORA_ASSETS="$native/bin/assets" -DCMAKE_BUILD_TYPE=MinSizeRel
cmake --build "$dir" -j "$jobs"
echo "the page: $dir/site/index.html"
