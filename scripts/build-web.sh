#!/usr/bin/env bash
# Builds the game for the browser: scripts/build-web.sh [DIR]  (default build/web, the folder
# the native build's own browser test builds into, so the two share the libraries and the page)
# DIR/libs/ keeps the C libraries built for the browser (scripts/build-web-libs.sh; the first
# build downloads their Debian sources). DIR/site/ then holds the static files: index.html, pellora.js, pellora.wasm, pellora.data (the
# asset pack). The asset pack is drawn by the native build (build/, built here when it has none;
# PELLORA_ASSETS names another pack folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
dir=${1:-"$root/build/web"}
jobs=$(pellora_jobs)
assets=${PELLORA_ASSETS:-}
if [[ -z "$assets" ]]; then
  bash "$root/scripts/install-deps.sh" --web
  native="$root/build"
  if [[ ! -f "$native/bin/assets/.assetgen.stamp" ]]; then
    bash "$root/scripts/build.sh" "$native" -DPELLORA_TESTS=OFF -DPELLORA_BENCH=OFF
  fi
  assets="$native/bin/assets"
fi
# Debian's emscripten finds its JavaScript modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$dir"
# zlib, libpng, FreeType and libxml2 for the browser, built once into the build tree.
bash "$root/scripts/build-web-libs.sh" "$dir/libs" "$jobs"
emcmake cmake -S "$root/apps/web" -B "$dir" -DPELLORA_ASSETS="$assets" -DPELLORA_WEB_LIBS="$dir/libs" \
  -DCMAKE_BUILD_TYPE=MinSizeRel
cmake --build "$dir" -j "$jobs"
echo "the page: $dir/site/index.html"
