#!/usr/bin/env bash
# A window on a laptop's screen of 1366 x 768 under a window manager (openbox, under Xvfb), whose
# title bar makes a 1024 x 768 window taller than the screen: the window opens smaller, 4:3, its
# frame within the screen, and the picture is scaled into it whole; the title screen's bottom
# line (the copyright) shows whole. Both drawing paths: drawn in memory (the default without a
# graphics card) and SDL's renderer (SDL_RENDER_DRIVER=opengl). The screens are saved as
# smoke-laptop-*.png in the build folder.
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")
here=$(cd "$(dirname "$0")" && pwd)

log() { echo "laptop: $*"; }
command -v openbox >/dev/null || { log "openbox is not installed (scripts/install-deps)"; exit 1; }

work=$(mktemp -d /tmp/zorvath-laptop-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$here/game_window.sh" "$work/"
printf '\x00\x00' > "$work/Settings.dat"  # the online notice seen; a window
mkdir -p "$work/xdg"  # no user configuration: openbox reads its defaults from /etc/xdg
c++ -O2 "$here/window_check.cpp" -o "$work/window_check" -lX11 -lpng

# What runs inside the X server. $1: the name of the run, for the saved screen.
cat >"$work/desktop.sh" <<'EOF'
set -u
cd "$(dirname "$0")"
say() { echo "laptop: $*"; }
wm=""; pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  return 0
}
trap cleanup EXIT
fail() { say "$1"; exit "$2"; }

openbox --sm-disable >openbox.log 2>&1 & wm=$!
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox did not start" 80

. ./game_window.sh
./zorvath 2> game.log & pid=$!
id=$(game_window_id)
[ -n "$id" ] || fail "no window titled Zorvath v1.2" 90
sleep 13  # loading, the wait and the intro; then the title screen
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself" 91
say "$(grep -m1 '^Zorvath: ' game.log)"

read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')
read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
  /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
# The borders openbox put round it: left, right, top, bottom.
read -r bl br bt bb < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
say "screen ${screen_w}x${screen_h}; window ${w}x${h} at $x,$y; borders left $bl, right $br, top $bt, bottom $bb"
"$PWD/window_check" "$x" "$y" "$w" "$h" "$PWD/screen.png"; whole=$?
[ "$bt" -gt 0 ] || fail "openbox put no title bar round the window: the test would prove nothing" 92
if [ $((x - bl)) -lt 0 ] || [ $((y - bt)) -lt 0 ] || [ $((x + w + br)) -gt "$screen_w" ] ||
   [ $((y + h + bb)) -gt "$screen_h" ]; then
  fail "the window's frame goes past the screen" 93
fi
[ $((w * 3)) -eq $((h * 4)) ] || fail "the window is not 4:3" 94
[ "$whole" -eq 0 ] || fail "the picture is not whole in the window" 95

kill -TERM "$pid"; wait "$pid" 2>/dev/null; pid=""
exit 0
EOF

for path in memory renderer; do
  rm -f "$work/screen.png"
  set +e
  if [ "$path" = renderer ]; then
    export SDL_RENDER_DRIVER=opengl
  else
    unset SDL_RENDER_DRIVER
  fi
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} XDG_CONFIG_HOME="$work/xdg" timeout -k 5 60 \
    xvfb-run -a -s "-screen 0 1366x768x24" bash "$work/desktop.sh"
  code=$?
  set -e
  [ -f "$work/screen.png" ] && cp "$work/screen.png" "$build/smoke-laptop-$path.png"
  [ "$code" -eq 0 ] || { log "$path: failed (exit code $code; see $build/smoke-laptop-$path.png)"; exit 1; }
  log "$path passed"
done
