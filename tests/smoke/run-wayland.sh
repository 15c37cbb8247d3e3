#!/usr/bin/env bash
# The real program natively on Wayland with no graphics card: weston with its pixman (processor)
# renderer, its output shown as a window of a private Xvfb (weston's X11 back end gives the
# compositor a keyboard; its headless back end has no seat at all, on which SDL 2.26 crashes).
# SDL's Wayland windows have no surface of their own, so the frames drawn in memory reach the
# window through an SDL renderer's streaming texture.
#   run 1, DISPLAY unset (SDL's own order of drivers finds Wayland): the window shows the title
#          screen (weston's output, read back from the X screen, saved as smoke-wayland.png in
#          the build folder; the window no longer fills the output, so the picture's box is
#          checked in run 3); the frames committed to the compositor are counted from the
#          program's Wayland protocol log over 5 s and their rate printed; ESC and Y end the
#          program with exit code 0.
#   run 2, SDL_VIDEODRIVER=wayland beside a working DISPLAY: the user's choice is obeyed; on an
#          output of 800 x 600 the window opens smaller, 4:3, with room left round it for a panel
#          and a title bar (which SDL cannot tell on Wayland).
#   run 3, an output of 1280 x 720: the window, once open, is maximised by weston (Super+Shift+M);
#          it takes the size weston gives it (weston ends a program that answers a maximised
#          state with another size), plays on, and shows the picture whole, 4:3, centred, black
#          beside it (saved as smoke-wayland-maximised.png).
# Every process started here ends with the run, also when it fails. ZORVATH_WAYLAND_RUNS picks the
# runs (run:width:height ..., e.g. "3:1280:720" for the maximised window alone).
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")
here=$(cd "$(dirname "$0")" && pwd)

log() { echo "wayland: $*"; }
command -v weston >/dev/null || { log "weston is not installed (scripts/install-deps)"; exit 1; }

work=$(mktemp -d /tmp/zorvath-wayland-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$work/"
printf '\x00\x00' > "$work/Settings.dat"  # the online notice seen; a window
c++ -O2 "$here/screen_check.cpp" -o "$work/screen_check" -lX11 -lpng
cat >"$work/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
panel-position=none
locking=false
[input-method]
path=
EOF

# What runs inside the X server. $1: the run (1 or 2), $2 and $3: the size of weston's output.
cat >"$work/compositor.sh" <<'EOF'
set -u
cd "$(dirname "$0")"
say() { echo "wayland: $*"; }
export XDG_RUNTIME_DIR=$PWD/xdg
rm -rf "$XDG_RUNTIME_DIR"; mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=zorvath-$$
weston_pid=""; game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -9 "$game_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
fail() { say "$1"; sed -n '/^Zorvath/p' game.log | head -n 5; exit "$2"; }

weston --backend=x11-backend.so --use-pixman --socket="$socket" --width="$2" --height="$3" \
  --config="$PWD/weston.ini" --log="$PWD/weston.log" & weston_pid=$!
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start (see its log below)" 80
# Weston's output: the X window whose key presses reach the compositor's keyboard.
output=""
for _ in $(seq 1 50); do
  output=$(xdotool search --classname "^weston" 2>/dev/null | head -n 1)
  [ -n "$output" ] && break
  sleep 0.1
done
[ -n "$output" ] || fail "weston's output window did not come" 81

if [ "$1" != 1 ]; then
  SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=$socket ./zorvath 2> game.log & game_pid=$!
else
  env -u DISPLAY WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client ./zorvath 2> game.log & game_pid=$!
fi
for _ in $(seq 1 150); do
  grep -q "^Zorvath: " game.log 2>/dev/null && break
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
kill -0 "$game_pid" 2>/dev/null || { wait "$game_pid"; code=$?; fail "the program ended with exit code $code" 90; }
say "$(grep -m1 '^Zorvath: ' game.log)"
grep -q "^Zorvath: a window" game.log || fail "the program did not say how it draws" 91

sleep 14  # about 2 s of loading, the 2 s wait and the 7 s intro: the title screen
if [ "$1" = 2 ]; then
  read -r w h < <(sed -n 's/^Zorvath: a window \([0-9]*\) x \([0-9]*\),.*/\1 \2/p' game.log | head -n 1)
  [ -n "$w" ] && [ $((w * 3)) -eq $((h * 4)) ] && [ $((w + 16)) -le "$2" ] && [ $((h + 88)) -le "$3" ] ||
    fail "the window ($w x $h) is not 4:3 with room round it on a $2 x $3 output" 97
  kill -TERM "$game_pid"; wait "$game_pid" 2>/dev/null; game_pid=""
  exit 0
fi
if [ "$1" = 3 ]; then
  grep -q "^Zorvath: a window" game.log || fail "the program did not open a window" 97
  xdotool windowfocus --sync "$output" || fail "weston's output window cannot have the X focus" 94
  xdotool mousemove --sync $(($2 / 2)) $(($3 / 2)) click 1
  sleep 0.5
  xdotool key super+shift+m
  sleep 3
  kill -0 "$game_pid" 2>/dev/null || { wait "$game_pid"; code=$?
    fail "the program ended (exit code $code) when weston maximised its window" 98; }
  ! grep -q "error in client communication" weston.log ||
    fail "weston cut the program off when it maximised its window (a protocol error)" 99
  "$PWD/screen_check" "$PWD/screen.png" || fail "the maximised window does not show the picture whole, 4:3, centred" 93
  kill -TERM "$game_pid"; wait "$game_pid" 2>/dev/null; game_pid=""
  exit 0
fi
# The frames the program committed to its window's surface in the last 5 s of the log.
read -r frames span < <(awk '
  /-> wl_surface@[0-9]+\.commit\(\)/ {
    t = $0; sub(/^\[ */, "", t); t = t + 0  # "[ 503056.804]  -> ...": milliseconds
    n++; at[n] = t; last = t
  }
  END {
    c = 0; for (i = n; i >= 1 && at[i] > last - 5000; i--) c++
    print c, 5
  }' game.log)
say "frames committed to the compositor: $frames in the last $span s ($(awk -v f="$frames" -v s="$span" 'BEGIN { printf "%.1f", f / s }') a second)"
[ "$frames" -gt 1 ] || fail "the program committed no frames to the compositor" 92
"$PWD/screen_check" "$PWD/screen.png" >/dev/null  # (saves the screen)

xdotool windowfocus --sync "$output" || fail "weston's output window cannot have the X focus" 94
# The player clicks into the window (the middle of the output), which gives it weston's keyboard
# focus whatever weston did with the focus meanwhile.
xdotool mousemove --sync 512 384 click 1
sleep 0.5
xdotool key Escape; sleep 1; xdotool key y
for _ in $(seq 1 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "ESC and Y did not end the program" 95
wait "$game_pid"; code=$?; game_pid=""
[ "$code" -eq 0 ] || fail "the program ended with exit code $code" 96
exit 0
EOF

for run in ${ZORVATH_WAYLAND_RUNS:-1:1024:768 2:800:600 3:1280:720}; do
  IFS=: read -r run w h <<<"$run"
  rm -f "$work/screen.png"
  set +e
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} timeout -k 5 100 \
    xvfb-run -a -s "-screen 0 ${w}x${h}x24" bash "$work/compositor.sh" "$run" "$w" "$h"
  code=$?
  set -e
  [ -f "$work/screen.png" ] && cp "$work/screen.png" "$build/smoke-wayland$([ "$run" = 3 ] && echo -maximised).png"
  if [ "$code" -ne 0 ]; then
    log "run $run failed (exit code $code); weston's log ends:"; tail -n 5 "$work/weston.log" 2>/dev/null || true
    exit 1
  fi
  log "run $run passed"
done
