#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once normally, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test: $root/build"
bash "$root/scripts/build.sh" "$root/build" -DPELLORA_TESTS=ON -DPELLORA_BENCH=ON -DPELLORA_SANITIZE=OFF
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== build and test under ASan+UBSan: $root/build-asan"
bash "$root/scripts/build.sh" "$root/build-asan" -DPELLORA_SANITIZE=ON -DPELLORA_TESTS=ON -DPELLORA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
