#!/usr/bin/env bash
# Starts the real program in a real window under Xvfb and plays it as a player would, with
# key presses from xdotool:
#   run 1, no Settings.dat: let the intro run, dismiss the online notice with a key, open the
#          exit prompt with ESC and leave with Y; exit code 0; Settings.dat holds the default
#          bytes with the notice marked as seen.
#   run 2: the notice is skipped, and a screen mode of 2 (a damaged file) opens the window and
#          is kept as read: ESC and Y on the title screen end the program at once.
#   run 3: SIGTERM, SIGINT and SIGHUP at the title screen save the settings, then end the program
#          within a second as the signal does (exit status 128 + its number).
#   run 4: no display at all (nor a runtime folder, of which libwayland would complain): the
#          game's one line on stderr and nothing else, exit code 1 within a second, settings
#          untouched.
#   run 5: full screen on screens of 1920 x 1080 and 1366 x 768 (no window manager): the whole
#          screen is read back and the picture must fill the centred 4:3 rectangle, black bars
#          beside it (the screens are saved as smoke-fullscreen-*.png in the build folder).
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d /tmp/zorvath-smoke-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$here/game_window.sh" "$work/"

log() { echo "smoke: $*"; }

# Milliseconds on a monotonic-enough clock.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# One run inside its own X server. $1: the script of presses as "delay:key" pairs.
run_game() {
  local script=$1
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -u
    cd "$1"
    . ./game_window.sh
    ./zorvath & pid=$!
    id=$(game_window_id)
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

log "run 2: the notice is skipped; a screen mode of 2 opens the window and is kept"
printf '\x02' | dd of="$work/Settings.dat" bs=1 seek=1 conv=notrunc status=none
set +e
run_game "16:Escape 1:y"
code=$?
set -e
[ "$code" -eq 0 ] || { log "run 2 ended with exit code $code (the notice was not skipped?)"; exit 1; }
mode=$(od -An -tu1 -j1 -N1 "$work/Settings.dat" | tr -d ' ')
[ "$mode" = 2 ] || { log "the screen mode byte is $mode after run 2, not the 2 read"; exit 1; }
log "run 2 passed"

# The signals' numbers, for the exit status of a process ended by one (128 + number).
signal_number() { kill -l "$1"; }

log "run 3: SIGTERM, SIGINT and SIGHUP at the title screen"
for sig in TERM INT HUP; do
  mkdir -p "$work/sig-$sig"
  cp "$build/zorvath" "$build/libzubi.so" "$work/sig-$sig/"
  printf '\x00\x00' > "$work/sig-$sig/Settings.dat"
done
set +e
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  set -m  # as from a terminal: background programs keep the default action of SIGINT
  cd "$1"
  declare -A pid
  for sig in TERM INT HUP; do
    (cd "sig-$sig" && exec ./zorvath 2>/dev/null) &
    pid[$sig]=$!
  done
  sleep 13  # about 2 s of loading, the 2 s wait and the 7 s intro: the title screen
  failed=0
  for sig in TERM INT HUP; do
    p=${pid[$sig]}
    kill -0 "$p" 2>/dev/null || { echo "smoke: the program for SIG$sig ended before the signal"; failed=1; continue; }
    start=$(( $(date +%s%N) / 1000000 ))
    kill -"$sig" "$p"
    for _ in $(seq 1 20); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    ms=$(( $(date +%s%N) / 1000000 - start ))
    if kill -0 "$p" 2>/dev/null; then
      echo "smoke: SIG$sig did not end the program within a second"; kill -9 "$p"; failed=1
    fi
    wait "$p"; code=$?
    echo "smoke: SIG$sig ended the program in $ms ms with exit status $code"
    [ "$code" -eq $((128 + $(kill -l "$sig"))) ] || { echo "smoke: SIG$sig: exit status $code"; failed=1; }
  done
  exit $failed
' _ "$work"
code=$?
set -e
[ "$code" -eq 0 ] || { log "run 3 failed"; exit 1; }
for sig in TERM INT HUP; do
  cmp -s "$work/sig-$sig/Settings.dat" <(expected_settings) || { log "SIG$sig: Settings.dat was not saved"; exit 1; }
done
log "run 3 passed"

log "run 4: no display"
mkdir -p "$work/nodisplay"
cp "$build/zorvath" "$build/libzubi.so" "$work/nodisplay/"
printf '\x00\x00' > "$work/nodisplay/Settings.dat"
start=$(now_ms)
set +e
(cd "$work/nodisplay" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  timeout 10 ./zorvath 2> stderr.txt)
code=$?
set -e
ms=$(( $(now_ms) - start ))
log "no display: exit code $code after $ms ms; stderr: $(head -n 3 "$work/nodisplay/stderr.txt")"
[ "$code" -eq 1 ] || { log "no display: exit code $code, not 1"; exit 1; }
lines=$(wc -l <"$work/nodisplay/stderr.txt")
[ "$lines" -eq 1 ] || { log "no display: $lines lines on the error stream, not the game's one"; exit 1; }
[ "$ms" -lt 1000 ] || { log "no display: the program took $ms ms to end"; exit 1; }
grep -q "no display could be opened; tried x11 (DISPLAY is not set)" "$work/nodisplay/stderr.txt" ||
  { log "no display: the message does not say what was tried"; exit 1; }
cmp -s "$work/nodisplay/Settings.dat" <(printf '\x00\x00') || { log "no display: Settings.dat was written"; exit 1; }
log "run 4 passed"

log "run 5: full screen, whole and letterboxed"
c++ -O2 "$here/screen_check.cpp" -o "$work/screen_check" -lX11 -lpng
for size in 1920x1080 1366x768; do
  mkdir -p "$work/full-$size"
  cp "$build/zorvath" "$build/libzubi.so" "$work/full-$size/"
  printf '\x00\x01' > "$work/full-$size/Settings.dat"
  set +e
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    cd "$1"
    ./zorvath 2>/dev/null & pid=$!
    sleep 13  # the title screen
    "$2" "$3"; checked=$?
    kill -TERM $pid; wait $pid
    exit $checked
  ' _ "$work/full-$size" "$work/screen_check" "$build/smoke-fullscreen-$size.png"
  code=$?
  set -e
  [ "$code" -eq 0 ] || { log "full screen on $size: the picture is not whole (see $build/smoke-fullscreen-$size.png)"; exit 1; }
done
log "run 5 passed"
