#!/usr/bin/env bash
# Starts the real program in a real window under Xvfb and plays it as a player would, with
# key presses from xdotool:
#   run 1, no Settings.dat: let the intro run, dismiss the online notice with a key, open the
#          exit prompt with ESC and leave with Y; exit code 0; Settings.dat holds the default
#          bytes with the notice marked as seen.
#   run 2: the notice is skipped: ESC and Y on the title screen end the program at once.
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")

work=$(mktemp -d /tmp/zorvath-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$work/"

log() { echo "smoke: $*"; }

# One run inside its own X server. $1: the script of presses as "delay:key" pairs.
run_game() {
  local script=$1
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -u
    cd "$1"
    ./zorvath & pid=$!
    id=""
    for _ in $(seq 1 300); do
      id=$(xdotool search --name "^Zorvath v1\.2$" 2>/dev/null | head -n 1 || true)
      [ -n "$id" ] && break
      sleep 0.1
    done
    if [ -z "$id" ]; then echo "smoke: no window titled Zorvath v1.2"; kill $pid; exit 90; fi
    geometry=$(xdotool getwindowgeometry "$id" | grep Geometry | awk "{print \$2}")
    echo "smoke: window $id, $geometry"
    [ "$geometry" = "1024x768" ] || { echo "smoke: window is not 1024x768"; kill $pid; exit 91; }
    for step in $2; do
      delay=${step%%:*}; key=${step#*:}
      sleep "$delay"
      xdotool windowfocus --sync "$id" 2>/dev/null || true
      xdotool keydown "$key"; sleep 0.15; xdotool keyup "$key"
      echo "smoke: pressed $key"
    done
    for _ in $(seq 1 100); do
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 $pid 2>/dev/null; then echo "smoke: the program did not end"; kill -9 $pid; exit 92; fi
    wait $pid
  ' _ "$work" "$script"
}

expected_settings() {
  printf '\x00\x00noname\r\n\x00\x00\x00\x00\x25\x27\xa4\xa2\x13\x00\x00\x01\x00'
  for _ in 1 2 3 4 5; do printf 'noname\r\n\r\n0\r\n'; done
  printf '\r\n\r\n'
  printf "Don't bother trying to changing any\r\n"
  printf "of these values, because they're not\r\n"
  printf "synced with the online server - only\r\n"
  printf "the latest in-game score is synced.\r\n"
}

log "run 1: intro, notice, exit prompt"
rm -f "$work/Settings.dat"
# About 2 s of loading, the 2 s wait and the 7 s intro; then the notice, then the title screen.
set +e
run_game "16:space 2:Escape 1:y"
code=$?
set -e
[ "$code" -eq 0 ] || { log "run 1 ended with exit code $code"; exit 1; }
[ -f "$work/Settings.dat" ] || { log "no Settings.dat after run 1"; exit 1; }
if ! cmp -s "$work/Settings.dat" <(expected_settings); then
  log "Settings.dat differs from the default bytes:"; od -c "$work/Settings.dat" | head -n 8; exit 1
fi
log "run 1 passed"

log "run 2: the notice is skipped"
set +e
run_game "16:Escape 1:y"
code=$?
set -e
[ "$code" -eq 0 ] || { log "run 2 ended with exit code $code (the notice was not skipped?)"; exit 1; }
log "run 2 passed"
