#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once normally, once for arm64 under
# qemu (the core, scripts/build-arm64.sh), once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
bash "$root/scripts/install-deps.sh" --web --arm64
jobs=$(pellora_jobs)
# A test that hangs fails by name after this many seconds instead of holding up the whole run
# (tests that need longer set their own TIMEOUT).
timeout=900

echo "== build and test: $root/build"
# The normal build also builds the browser version and plays it in headless chromium.
bash "$root/scripts/build.sh" "$root/build" -DPELLORA_TESTS=ON -DPELLORA_BENCH=ON -DPELLORA_SANITIZE=OFF -DPELLORA_WEB=ON
ctest --test-dir "$root/build" --output-on-failure --timeout "$timeout" -j "$jobs"

echo "== build for arm64 and test under qemu: $root/build-arm64"
# The native build above provides the asset pack and the pellora-sim whose lines arm64 must print.
PELLORA_NATIVE_BUILD="$root/build" bash "$root/scripts/build-arm64.sh" "$root/build-arm64"
ctest --test-dir "$root/build-arm64" --output-on-failure --timeout "$timeout" -j "$jobs"

echo "== build and test under ASan+UBSan: $root/build-asan"
bash "$root/scripts/build.sh" "$root/build-asan" -DPELLORA_SANITIZE=ON -DPELLORA_TESTS=ON -DPELLORA_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure --timeout "$timeout" -j "$jobs"
