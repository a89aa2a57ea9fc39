#!/usr/bin/env bash
# Configures and builds one build tree; the other scripts build through this one.
#   scripts/build.sh DIR [cmake options...] [-- TARGET...]
# A new tree is configured RelWithDebInfo (unless an option says otherwise); a tree configured
# before keeps its settings, with the options given added. With targets, only those are built.
# PELLORA_JOBS sets the number of parallel build jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib.sh"
dir=${1:-"$root/build"}
shift || true
options=()
targets=()
while (( $# > 0 )); do
  if [[ "$1" == "--" ]]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
fresh=()
[[ -f "$dir/CMakeCache.txt" ]] || fresh=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
cmake -S "$root" -B "$dir" "${fresh[@]}" "${options[@]}"
build=(cmake --build "$dir" -j "$(pellora_jobs)")
(( ${#targets[@]} == 0 )) || build+=(--target "${targets[@]}")
"${build[@]}"
