#!/usr/bin/env bash
# Leaving the game the ways a desktop ends a program, with the player's progress kept. Each run
# starts the real program in a window with the settings of a player who has seen the online
# notice, skips the intro (ESC) and plays with key presses from xdotool:
#   1. under openbox: the options screen (TAB on the title), F1 (full screen from the next start),
#      ESC back to the title, then the window closed as its close button closes it (wmctrl -c):
#      exit code 0, and Settings.dat holds the change;
#   2. the same change, then SIGTERM (a desktop's logout): exit status 143, the change kept;
#   3. under openbox, in play (ENTER on the title), the window closed: exit code 0, the game
#      ended and the settings saved;
#   4. the same change, then the X server killed under the game: one line on the error stream,
#      exit code 1, the change kept;
#   5. under openbox, the same change, then the game's window destroyed by another program
#      (xdotool windowclose: the X server then refuses the game's drawing on it): the game's own
#      line on the error stream and not Xlib's report, exit code 1, the change kept;
#   6. natively on Wayland (weston, as in run-wayland.sh), the compositor killed under the game at
#      the title: one line, exit code 1, the settings saved.
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")
here=$(cd "$(dirname "$0")" && pwd)

log() { echo "leaving: $*"; }
command -v openbox >/dev/null || { log "openbox is not installed (scripts/install-deps)"; exit 1; }
command -v wmctrl >/dev/null || { log "wmctrl is not installed (scripts/install-deps)"; exit 1; }

work=$(mktemp -d /tmp/zorvath-leaving-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/xdg"  # no user configuration: openbox reads its defaults from /etc/xdg

# What runs inside the X server: $1 the run's folder, $2 what ends the program (close, term,
# play-close, server, destroy); prints the program's exit status last.
cat >"$work/play.sh" <<'EOF'
set -u
cd "$1"
how=$2
say() { echo "leaving: $*"; }
. "$(dirname "$0")/game_window.sh"
if [ "$how" != server ]; then
  openbox --sm-disable >openbox.log 2>&1 & wm=$!
  for _ in $(seq 1 100); do
    wmctrl -m >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
./zorvath 2>stderr.txt & pid=$!
id=$(game_window_id)
fail() { say "$1"; kill -9 $pid 2>/dev/null; exit 99; }
[ -n "$id" ] || fail "no window titled Zorvath v1.2"
press() {
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
  xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep "$2"
}
alive() { kill -0 $pid 2>/dev/null || fail "the game ended by itself ($1)"; }

sleep 6            # loading and the 2 s wait; the intro has begun
press Escape 1.5   # the intro skipped: the title screen
alive "at the title"
if [ "$how" = play-close ]; then
  press Return 8   # a new game: the get-ready screen and the opening cut-scene, then play
else
  press Tab 1.5    # the options screen
  press F1 1       # full screen from the next start
  press Escape 1.5 # back to the title
fi
alive "before leaving"
start=$(( $(date +%s%N) / 1000000 ))
case $how in
  close|play-close) wmctrl -c "Zorvath v1.2" ;;
  term) kill -TERM $pid ;;
  server) kill -KILL "$XVFB_PID" ;;
  destroy) xdotool windowclose "$id" ;;
esac
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
kill -0 $pid 2>/dev/null && fail "the program did not end"
wait $pid; code=$?
say "$how: the program ended $(( $(date +%s%N) / 1000000 - start )) ms later, exit status $code"
[ "$how" = server ] || kill $wm 2>/dev/null
echo "$code" >status
EOF

# One run in a folder of its own; $1 what ends the program, $2 the exit status expected, $3 the
# screen mode that Settings.dat must hold afterwards.
run() {
  local how=$1 expected=$2 mode=$3 dir="$work/$1" code
  mkdir -p "$dir"
  cp "$build/zorvath" "$build/libzubi.so" "$dir/"
  printf '\x00\x00ace\r\n' >"$dir/Settings.dat"  # the notice seen, a window, named ace
  log "$how"
  set +e
  if [ "$how" = server ]; then
    # An X server of the run's own, killed under the game.
    exec 9< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
    local pid="" display=""
    read -r _ pid <&9
    read -r display <&9
    DISPLAY=:$display XVFB_PID=$pid SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} bash "$work/play.sh" "$dir" "$how"
    kill "$pid" 2>/dev/null
    exec 9<&-
  else
    SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} XDG_CONFIG_HOME="$work/xdg" \
      xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/play.sh" "$dir" "$how"
  fi
  set -e
  code=$(cat "$dir/status" 2>/dev/null || echo "none")
  [ "$code" = "$expected" ] || { log "$how: exit status $code, not $expected"; cat "$dir/stderr.txt"; exit 1; }
  local size saved
  size=$(stat -c %s "$dir/Settings.dat")
  saved=$(od -An -tu1 -j1 -N1 "$dir/Settings.dat" | tr -d ' ')
  [ "$size" -gt 100 ] || { log "$how: Settings.dat was not saved ($size bytes)"; exit 1; }
  [ "$saved" = "$mode" ] || { log "$how: Settings.dat holds screen mode $saved, not $mode"; exit 1; }
  head -c 5 "$dir/Settings.dat" | tail -c 3 | grep -q ace || { log "$how: the name is lost"; exit 1; }
  log "$how passed"
}

cp "$here/game_window.sh" "$work/"
run close 0 1
run term 143 1
run play-close 0 0
run server 1 1
run destroy 1 1
# Each said in one line of the game's own what ended it.
said() {
  local line
  line=$(grep -v "^Zorvath: a window" "$work/$1/stderr.txt" | grep -v XDG_RUNTIME_DIR || true)
  log "$1: said: $line"
  [ "$(echo "$line" | wc -l)" = 1 ] && echo "$line" | grep -q "$2" ||
    { log "$1: the end was not said in one line"; cat "$work/$1/stderr.txt"; exit 1; }
}
said server "^Zorvath: the connection to the display :[0-9]* was lost"
said destroy "^Zorvath: the game's window on the display :[0-9]* was destroyed by another program"

# Wayland: weston's X11 back end under Xvfb, the game its client.
if command -v weston >/dev/null; then
  dir="$work/wayland"
  mkdir -p "$dir"
  cp "$build/zorvath" "$build/libzubi.so" "$dir/"
  printf '\x00\x00ace\r\n' >"$dir/Settings.dat"
  log "wayland"
  set +e
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    cd "$1"
    export XDG_RUNTIME_DIR=$PWD/xdg
    mkdir -m 700 xdg
    weston --backend=x11-backend.so --use-pixman --socket=leaving --width=1024 --height=768 \
      --log="$PWD/weston.log" & weston=$!
    for _ in $(seq 1 100); do [ -S xdg/leaving ] && break; sleep 0.1; done
    env -u DISPLAY WAYLAND_DISPLAY=leaving ./zorvath 2>stderr.txt & pid=$!
    for _ in $(seq 1 150); do grep -q "^Zorvath: a window" stderr.txt 2>/dev/null && break; sleep 0.1; done
    sleep 9  # the title screen
    kill -0 $pid 2>/dev/null || { echo "leaving: the game ended by itself on Wayland"; kill $weston; exit 99; }
    kill -KILL $weston; { wait $weston; } 2>/dev/null
    for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    kill -0 $pid 2>/dev/null && { echo "leaving: the program did not end"; kill -9 $pid; }
    wait $pid; echo $? >status
  ' _ "$dir"
  set -e
  code=$(cat "$dir/status" 2>/dev/null || echo "none")
  line=$(grep "^Zorvath: the connection" "$dir/stderr.txt" || true)
  log "wayland: exit status $code; said: $line"
  [ "$code" = 1 ] || { log "wayland: exit status $code, not 1"; cat "$dir/stderr.txt"; exit 1; }
  [ "$(stat -c %s "$dir/Settings.dat")" -gt 100 ] || { log "wayland: Settings.dat was not saved"; exit 1; }
  echo "$line" | grep -q "^Zorvath: the connection to the display leaving was lost" ||
    { log "wayland: the lost connection was not said"; exit 1; }
  log "wayland passed"
fi
log "passed"
