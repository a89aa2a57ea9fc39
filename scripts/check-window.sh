#!/usr/bin/env bash
# Starts pellora on a virtual X display (Xvfb), checks it keeps running and that the display
# shows a scene, not a blank screen: scripts/check-window.sh [BUILD_DIR] [OUT_DIR] [gles|sdl]
# With a renderer named, pellora is told to draw with it and must say it did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
out=${2:-"$build/check-window"}
renderer=${3:-}
extra=()
[[ -n "$renderer" ]] && extra=(--renderer "$renderer")
bin="$build/bin/pellora"
[[ -x "$bin" ]] || { echo "check-window: $bin is not built" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "check-window: Xvfb is missing (scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$out"

# Xvfb picks a free display itself and writes its number to the descriptor given: two checks
# started at once (CTest runs them in parallel) would otherwise race for the same number.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 800x1000x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
game=""
cleanup() {
  [[ -n "$game" ]] && kill "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
n=""
read -r -t 10 n <&"$displayfd" || true
exec {displayfd}>&-
[[ -n "$n" ]] || { echo "check-window: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }
display=":$n"

DISPLAY="$display" SDL_AUDIODRIVER=dummy "$bin" --data-dir "$out/data" --stats --quit-after 10 \
  --screenshot "$out/window.png" --screenshot-after 4 "${extra[@]}" >"$out/stats.txt" 2>"$out/stderr.txt" &
game=$!
sleep 6
if ! kill -0 "$game" 2>/dev/null; then
  echo "check-window: pellora ended early:" >&2
  cat "$out/stderr.txt" >&2
  exit 1
fi

# The X display itself: many distinct pixel values, not one colour.
if command -v xwd >/dev/null; then
  xwd -root -silent -display "$display" >"$out/display.xwd"
  colours=$(tail -c 2000000 "$out/display.xwd" | od -An -v -tx4 | tr -s ' ' '\n' | sed '/^$/d' | sort -u | wc -l)
  if (( colours < 50 )); then
    echo "check-window: the display looks blank ($colours distinct pixel values)" >&2
    exit 1
  fi
  echo "display: $colours distinct pixel values ($out/display.xwd)"
else
  echo "check-window: xwd missing (x11-apps); checking pellora's own screenshot only" >&2
fi

rc=0
wait "$game" || rc=$?
game=""
if (( rc != 0 )); then
  echo "check-window: pellora exited with $rc" >&2
  cat "$out/stderr.txt" >&2
  exit 1
fi
[[ -s "$out/window.png" ]] || { echo "check-window: no window screenshot" >&2; exit 1; }
if [[ "$renderer" == gles ]] && ! grep -q "renderer GLES2" "$out/stats.txt"; then
  echo "check-window: pellora did not draw with the GLES2 renderer:" >&2
  cat "$out/stats.txt" "$out/stderr.txt" >&2
  exit 1
fi
if [[ "$renderer" == sdl ]] && grep -q "renderer GLES2" "$out/stats.txt"; then
  echo "check-window: pellora drew with GLES2 although told sdl" >&2
  exit 1
fi
echo "window: $out/window.png"
cat "$out/stats.txt"
echo "check-window: ok"
