#!/bin/sh
# pellora's command line: exit codes of DESIGN.md section 7, and a short run on SDL's dummy drivers.
# usage: check_pellora_cli.sh PELLORA ASSET_DIR
bin=$1
assets=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# expect CODE ARGS...: runs pellora and compares its exit code.
expect() {
  want=$1
  shift
  "$bin" "$@" >"$tmp/out" 2>"$tmp/err"
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: pellora $* exited $got, want $want"
    cat "$tmp/err"
    fail=1
  fi
}

expect 0 --help
grep -q "^usage: pellora" "$tmp/out" || { echo "FAIL: --help prints no usage"; fail=1; }
expect 2 --bogus
expect 2 --scale
expect 2 --scale 0
expect 2 --scale abc
expect 2 --addend 12x
expect 2 --seed
expect 2 --quit-after -1
expect 1 --assets "$tmp/none" --data-dir "$tmp/data"
grep -q "no asset pack at $tmp/none" "$tmp/err" || { echo "FAIL: missing pack not named on stderr"; fail=1; }
[ "$(wc -l <"$tmp/err")" -eq 1 ] || { echo "FAIL: more than one line on stderr for a missing pack"; fail=1; }

# No display and no driver asked for: one line on stderr and exit 1, not a game nobody sees.
timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin" --assets "$assets" --data-dir "$tmp/data" --mute \
  >"$tmp/out" 2>"$tmp/err"
got=$?
[ "$got" -eq 1 ] || { echo "FAIL: pellora without a display exited $got, want 1"; fail=1; }
[ "$(wc -l <"$tmp/err")" -eq 1 ] && grep -q "^pellora: no display" "$tmp/err" ||
  { echo "FAIL: pellora without a display did not say so in one line:"; cat "$tmp/err"; fail=1; }

# A real run: opens the (dummy) window, draws, and ends by itself.
expect 0 --assets "$assets" --data-dir "$tmp/data" --mute --stats --seed 7 --scale 1 --quit-after 0.5 \
  --screenshot "$tmp/shot.png" --screenshot-after 0.2
grep -q "^stats: .* update+draw p50 .* p99 .* start to first frame" "$tmp/out" || { echo "FAIL: no stats line"; cat "$tmp/out"; fail=1; }
[ -s "$tmp/shot.png" ] || { echo "FAIL: no screenshot written"; fail=1; }
exit $fail
