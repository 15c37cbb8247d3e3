#!/usr/bin/env bash
# The game's keys on a desktop whose window manager switches desktops with Ctrl+Alt+Right
# (openbox with its default key bindings, under Xvfb), played with key presses from xdotool, in a
# window and in full screen:
#   - in play, with fire (left Ctrl) and thrust (left Alt) held, turn right (cursor right): the
#     game holds the keyboard, so the desktop stays where it was and the game plays on;
#   - in the hold (Pause in play) the keyboard is the desktop's: Ctrl+Alt+Right switches the
#     desktop and Ctrl+Alt+Left brings the game back still held (its picture unchanged, the
#     modifiers pressed on the way not counting as the key that ends the hold); Alt+Tab leaves it
#     held too; left Ctrl tapped alone then ends it and the game moves again;
#   - back on the title screen the same keys switch the desktop: the keyboard is the desktop's
#     (and left Ctrl, the fire key, starts a new game there, as it always does);
#   - Ctrl+Alt+Left brings the game back; in the new game the keyboard is held again; ESC and Y
#     leave it, and ESC and Y at the title end the program with exit code 0.
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")

log() { echo "grab: $*"; }

rc=/etc/xdg/openbox/rc.xml
command -v openbox >/dev/null || { log "openbox is not installed (scripts/install-deps)"; exit 1; }
# The binding this test relies on, as openbox ships it.
if ! grep -A1 '<keybind key="C-A-Right">' "$rc" | grep -q '<action name="GoToDesktop"><to>right</to>'; then
  log "$rc does not bind C-A-Right to GoToDesktop right"; exit 1
fi

work=$(mktemp -d /tmp/zorvath-grab-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$(dirname "$0")/game_window.sh" "$work/"
mkdir -p "$work/xdg"  # no user configuration: openbox reads its defaults from /etc/xdg

# What runs inside the X server.
cat >"$work/desktop.sh" <<'EOF'
set -u
cd "$(dirname "$0")"
say() { echo "grab: $*"; }
desktop() { xdotool get_desktop 2>/dev/null || echo "?"; }
# Ctrl and Alt held, then the key pressed, as a player holding fire and thrust turns right.
ctrl_alt() {
  xdotool keydown Control_L; sleep 0.1; xdotool keydown Alt_L; sleep 0.2
  xdotool key "$1"; sleep 0.2
  xdotool keyup Alt_L; sleep 0.1; xdotool keyup Control_L; sleep 0.8
}
# Cyan pixels where the game's exit prompt shows "exit game?" (read from the screen that Xvfb
# keeps in a file; an XWD image of 32-bit pixels, blue byte first).
prompt_pixels() {
  local fb=$FB/Xvfb_screen0 header bpl colours x y n=0
  header=$(od -An -tu4 --endian=big -j0 -N4 "$fb")
  bpl=$(od -An -tu4 --endian=big -j48 -N4 "$fb")
  colours=$(od -An -tu4 --endian=big -j76 -N4 "$fb")
  # (The window may be smaller than 1024 x 768 where the screen is, the picture scaled into it.)
  read -r x y w h < <(xdotool getwindowgeometry "$id" |
    awk '/Position/ {split($2, p, ",")} /Geometry/ {split($2, g, "x")} END {print p[1], p[2], g[1], g[2]}')
  for row in 312 322 332; do
    od -An -v -tu1 -w4 -j $((header + colours * 12 + (y + row * h / 768) * bpl + (x + 336 * w / 1024) * 4)) -N $((320 * w / 1024 * 4)) "$fb"
  done | awk '$1 > 150 && $2 > 150 && $3 < 120 { n++ } END { print n + 0 }'
}
# A checksum of the game window's picture, read from the screen file like the prompt's pixels.
window_sum() {
  local x y w h
  read -r x y < <(xdotool getwindowgeometry "$id" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
  read -r w h < <(xdotool getwindowgeometry "$id" | awk '/Geometry/ {split($2, p, "x"); print p[1], p[2]}')
  /usr/bin/python3 - "$FB/Xvfb_screen0" "$x" "$y" "$w" "$h" <<'PY'
import hashlib, struct, sys
path, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
header, = struct.unpack('>I', data[0:4])
bpl, = struct.unpack('>I', data[48:52])
colours, = struct.unpack('>I', data[76:80])
start = header + colours * 12
digest = hashlib.md5()
for row in range(y, y + h):
    at = start + row * bpl + x * 4
    digest.update(data[at:at + w * 4])
print(digest.hexdigest()[:12])
PY
}
# Leaves the game through its exit prompt. ESC is pressed again while the prompt does not show:
# a life lost at that moment passes it by.
leave_game() {
  for _ in 1 2 3 4 5 6; do
    xdotool key Escape; sleep 1
    if [ "$(prompt_pixels)" -gt 20 ]; then xdotool key y; sleep 2; return 0; fi
    sleep 2
  done
  return 1
}

openbox --sm-disable >openbox.log 2>&1 & wm=$!
for _ in $(seq 1 100); do
  [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | awk '{print $3}')" = "4" ] && break
  sleep 0.1
done
[ "$(desktop)" = "0" ] || { say "openbox did not start with four desktops: $(tail -n 3 openbox.log)"; kill $wm; exit 80; }
# Without the game the keys are the desktop's: the test would prove nothing otherwise.
ctrl_alt Right
[ "$(desktop)" = "1" ] || { say "Ctrl+Alt+Right does not switch the desktop here"; kill $wm; exit 81; }
ctrl_alt Left
[ "$(desktop)" = "0" ] || { say "Ctrl+Alt+Left does not switch back"; kill $wm; exit 81; }

. ./game_window.sh
./zorvath & pid=$!
id=$(game_window_id)
# (SIGKILL, so that even a game that hangs is gone.)
fail() { say "$1"; kill -9 $pid 2>/dev/null; kill $wm; exit "$2"; }
[ -n "$id" ] || fail "no window titled Zorvath v1.2" 90
say "window $id, $(xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}')"
alive() { kill -0 $pid 2>/dev/null || fail "the game ended by itself ($1)" 93; }

sleep 13  # loading, the wait and the intro; then the title screen
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool key Return  # a new game: the get-ready screen and the opening cut-scene, then play
sleep 12
alive "before the keys in play"
ctrl_alt Right
got=$(desktop)
say "in play: desktop $got after Ctrl+Alt+Right"
[ "$got" = "0" ] || fail "the desktop switched in play: the game did not hold the keyboard" 94
alive "after the keys in play"

# The hold: the desktop's shortcuts work, and the game waits through them.
# (Pressed again while the picture still changes: a life lost at that moment passes it by.)
held=""
for _ in 1 2 3 4 5; do
  xdotool key Pause; sleep 1
  held=$(window_sum); sleep 0.5
  [ "$(window_sum)" = "$held" ] && break
  held=""; sleep 2
done
[ -n "$held" ] || fail "the picture goes on changing after Pause: the game is not held" 100
ctrl_alt Right
got=$(desktop)
say "in the hold: desktop $got after Ctrl+Alt+Right"
[ "$got" = "1" ] || fail "the desktop did not switch in the hold: the keyboard was still held" 101
ctrl_alt Left
[ "$(desktop)" = "0" ] || fail "Ctrl+Alt+Left did not bring the game back from the hold" 102
xdotool windowactivate --sync "$id" 2>/dev/null || true
sleep 1
back=$(window_sum)
say "in the hold: picture $held before the desktop switch, $back after coming back"
[ "$back" = "$held" ] || fail "the game was not held when the player came back" 103
# Alt+Tab is the desktop's (openbox takes the Tab): the game is still held after it.
xdotool keydown Alt_L; sleep 0.2; xdotool key Tab; sleep 0.3; xdotool keyup Alt_L; sleep 1
xdotool windowactivate --sync "$id" 2>/dev/null || true
sleep 1
[ "$(window_sum)" = "$held" ] || fail "Alt+Tab ended the hold" 105
# Left Ctrl, the fire key, tapped alone ends the hold as any key does.
xdotool key Control_L; sleep 1
[ "$(window_sum)" != "$held" ] || fail "left Ctrl tapped alone did not end the hold" 104
alive "after the hold"
leave_game || fail "the exit prompt did not show" 98
alive "after leaving the game"

ctrl_alt Right
got=$(desktop)
say "at the title: desktop $got after Ctrl+Alt+Right"
[ "$got" = "1" ] || fail "the desktop did not switch at the title: the keyboard was still held" 95
# Left Ctrl is the fire key, which starts a game at the title: a new game is on its way.
ctrl_alt Left
[ "$(desktop)" = "0" ] || fail "Ctrl+Alt+Left did not bring the game back" 96
xdotool windowactivate --sync "$id" 2>/dev/null || true
sleep 11
alive "before the keys in the second game"
ctrl_alt Right
got=$(desktop)
say "in the second game: desktop $got after Ctrl+Alt+Right"
[ "$got" = "0" ] || fail "the desktop switched in the second game: the keyboard was not held again" 97
leave_game || fail "the exit prompt of the second game did not show" 98
alive "after leaving the second game"

xdotool key Escape; sleep 1; xdotool key y  # the title's exit prompt: the end
for _ in $(seq 1 100); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "the program did not end" 92
wait $pid; code=$?
kill $wm 2>/dev/null; wait $wm 2>/dev/null
exit $code
EOF

for mode in 0 1; do
  name=$([ "$mode" = 0 ] && echo window || echo "full screen")
  log "$name"
  printf "\\x00\\x0$mode" > "$work/Settings.dat"  # the notice seen; window or full screen
  # The X server keeps its screen in a file there (one folder a run: a server that is ending
  # removes its file).
  mkdir -p "$work/fb$mode"
  set +e
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} XDG_CONFIG_HOME="$work/xdg" FB="$work/fb$mode" \
    xvfb-run -a -s "-screen 0 1024x768x24 -fbdir $work/fb$mode" bash "$work/desktop.sh"
  code=$?
  set -e
  [ "$code" -eq 0 ] || { log "$name: failed (exit code $code)"; exit 1; }
  log "$name passed"
done
