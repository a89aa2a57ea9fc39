#!/usr/bin/env bash
# Runs every benchmark and prints its table: scripts/bench.sh [BUILD_DIR] [benchmark options...]
# Builds BUILD_DIR (default build/) with the benchmarks first; options such as
# --benchmark_filter=Title or --benchmark_repetitions=5 go to every benchmark program.
# A benchmark that measures the game's screens finds the asset pack of BUILD_DIR itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build"}
shift || true
if grep -q '^PELLORA_SANITIZE:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null; then
  echo "bench: $dir is a sanitizer build; its timings would mean nothing" >&2
  exit 1
fi
bash "$root/scripts/build.sh" "$dir" -DPELLORA_BENCH=ON >/dev/null
shopt -s nullglob
programs=("$dir"/bench/bench_*)
(( ${#programs[@]} > 0 )) || { echo "bench: no benchmark programs in $dir/bench" >&2; exit 1; }
status=0
for program in "${programs[@]}"; do
  [[ -x "$program" ]] || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_format=console --benchmark_color=false "$@" || status=1
  echo
done
exit $status
