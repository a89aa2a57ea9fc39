#!/usr/bin/env bash
# Builds the core for arm64 with Debian's cross compiler, to run under qemu-user:
#   scripts/build-arm64.sh [DIR] [cmake options...]   (default DIR: build-arm64)
# Installs what is missing (scripts/install-deps.sh --arm64). The asset pack, and the pellora-sim
# whose lines the arm64 one must print, come from the native build (build/, built here as far
# as they need; PELLORA_NATIVE_BUILD names another). Then `ctest --test-dir DIR` runs the
# arm64 tests under qemu.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build-arm64"}
shift || true
bash "$root/scripts/install-deps.sh" --arm64
native=${PELLORA_NATIVE_BUILD:-"$root/build"}
native_targets=(pellora-sim assets)
# The arm64 tests also replay round logs with the native pellora-replay, where the tree has one.
[[ -f "$root/apps/pellora_replay.cpp" ]] && native_targets+=(pellora-replay)
bash "$root/scripts/build.sh" "$native" -- "${native_targets[@]}"
bash "$root/scripts/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DPELLORA_CORE_ONLY=ON -DPELLORA_TESTS=ON \
  -DPELLORA_ASSET_PACK="$native/bin/assets" -DPELLORA_REFERENCE_SIM="$native/bin/pellora-sim" "$@"
echo "the arm64 build: $dir (its tests: ctest --test-dir $dir)"
