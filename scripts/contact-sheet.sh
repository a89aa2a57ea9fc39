#!/usr/bin/env bash
# Draws the README's pictures from the bot's tour: docs/title.png (the title menu) and
# docs/contact-sheet.png (every screen and state the tour sees, named).
# usage: scripts/contact-sheet.sh [BUILD]   (default: build/, configured and built when needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
[[ -f "$build/CMakeCache.txt" ]] || bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$build" -- pellora-sim pellora-server contactsheet assets >/dev/null

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# A fixed seed: the same tour, and the same pictures, on every run.
if ! "$build/bin/pellora-sim" --tour --seed 11 --shots "$shots" >"$shots/tour.jsonl" 2>"$shots/tour.log"; then
  tail -n 20 "$shots/tour.log" >&2
  exit 1
fi
mkdir -p "$root/docs"
"$build/bin/contactsheet" --bare "$root/docs/title.png" 1 320 "$shots"/*-TitleScene-menu.png
"$build/bin/contactsheet" "$root/docs/contact-sheet.png" 6 160 "$shots"/[0-9]*.png
echo "docs/title.png and docs/contact-sheet.png: $(ls "$shots"/[0-9]*.png | wc -l) screens"
