#!/usr/bin/env bash
# The game on sway 1.7, the most used tiling Wayland desktop: sway run headless (its pixman
# renderer, an output of 1366 x 768), as an unprivileged user since it refuses to run as root;
# keys typed as a virtual keyboard on sway's seat (wayland_keys, a standard US keymap); the
# workspace read with swaymsg, the screen with grim.
#   - without the game, Super+2 and Super+1 switch the workspace (else this test proves nothing);
#   - natively (SDL_VIDEODRIVER=wayland) the window is tiled, and the picture is whole in it, 4:3,
#     centred, black beside it (grim's shot saved as smoke-sway.png in the build folder);
#   - natively, in play, Super+2 does not switch the workspace and the game plays on;
#   - as an X client of sway's Xwayland (which has no keyboard-grab protocol, so the keys cannot
#     be held there), the game says once, in play, that SDL_VIDEODRIVER=wayland is the remedy.
# Everything runs in private mount, network and process namespaces: a /tmp of its own (its X
# display :0 meets nobody else's), and every process of the run ends with it, whatever happens.
# Usage: tests/smoke/run-sway.sh [build folder]
set -euo pipefail

say() { echo "sway: $*"; }

# Evdev key codes.
ESC=1 ONE=2 TWO=3 Y=21 ENTER=28 SUPER=125
NOBODY=65534

# ---- Inside the namespaces: sway, the keys and the game ------------------------------------------
bed_stage() {
  set +e
  # The build folder, where the shot is saved, held open: the /tmp of the bed covers the real one,
  # and the build folder may be under it.
  exec 9<"$1"
  mount -t tmpfs -o mode=1777 zorvath-sway /tmp
  mkdir /tmp/bed
  cp -a . /tmp/bed/
  chmod 755 /tmp/bed  # (the copy took the working folder's 700) for sway's user
  cd /tmp/bed
  mkdir -m 1777 /tmp/.X11-unix
  ip link set lo up
  mkdir -m 700 runtime home
  chown "$NOBODY:$NOBODY" runtime home
  export XDG_RUNTIME_DIR=$PWD/runtime HOME=$PWD/home
  fail() {
    say "FAILED: $1"
    for f in game.err keys.err sway.log; do
      [ -s "$f" ] && { echo "--- $f (last lines)"; tail -n 15 "$f"; }
    done
    exit 1
  }
  cat >sway.config <<'CONF'
output HEADLESS-1 resolution 1366x768 position 0 0 background #000000 solid_color
xwayland enable
default_border normal
focus_on_window_activation focus
bindsym Mod4+1 workspace number 1
bindsym Mod4+2 workspace number 2
CONF
  setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups env -i PATH="$PATH" HOME="$HOME" \
    XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS=1 sway -c "$PWD/sway.config" >sway.log 2>&1 &
  local wm=$! socket="" ipc=""
  for _ in $(seq 1 100); do
    kill -0 $wm 2>/dev/null || fail "sway ended at start-up"
    socket=$(cd runtime && ls wayland-* 2>/dev/null | grep -v lock | head -n 1)
    ipc=$(ls runtime/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [ -n "$socket" ] && [ -n "$ipc" ] && swaymsg -s "$ipc" -t get_version >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ -n "$socket" ] && [ -n "$ipc" ] || fail "sway did not come up within 10 s"
  export WAYLAND_DISPLAY=$socket SWAYSOCK=$PWD/$ipc
  workspace() { swaymsg -t get_workspaces -r | /usr/bin/python3 -c \
    'import json, sys; print(next((w["name"] for w in json.load(sys.stdin) if w["focused"]), ""))'; }

  . ./seat_keys.sh
  seat_keys_start "ready virtual-keyboard" ./wayland_keys || fail "no virtual keyboard on sway's seat ($reply)"
  current() { workspace; }

  chord $SUPER $TWO
  reaches 2 || fail "Super+2 does not switch the workspace here (now '$(workspace)'): the test would prove nothing"
  chord $SUPER $ONE
  reaches 1 || fail "Super+1 does not switch the workspace back"
  say "without the game: Super+2 switches the workspace"

  # ---- Natively on Wayland
  printf '\x00\x00' >Settings.dat  # the online notice seen; a window
  SDL_VIDEODRIVER=wayland SDL_RENDER_DRIVER=opengl ./zorvath >game.out 2>game.err &
  local game=$!
  alive() { kill -0 $game 2>/dev/null || fail "the game ended by itself ($1)"; }
  sleep 14  # loading, the wait and the intro; then the title screen
  alive "before the title"
  say "$(grep -m1 '^Zorvath: ' game.err)"
  # The game's window in sway's tree: tiled or floating, its inside on the screen, and its frame
  # (the inside with sway's title bar and borders).
  game_window() {
    swaymsg -t get_tree -r | /usr/bin/python3 -c '
import json, sys
def walk(node, floating):
    if node.get("name") == "Zorvath v1.2" and node.get("pid"):
        r, w, d = node["rect"], node["window_rect"], node["deco_rect"]
        print("floating" if floating else "tiled", r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"],
              r["x"], r["y"] - d["height"], r["width"], r["height"] + d["height"])
        return True
    return any(walk(n, floating) for n in node.get("nodes", [])) or \
           any(walk(n, True) for n in node.get("floating_nodes", []))
walk(json.load(sys.stdin), False)'
  }
  local where
  where=$(game_window)
  say "the game's window: $where"
  read -r how x y w h _ <<<"$where"
  [ "$how" = tiled ] || fail "the game's window is not tiled ($where)"
  grim shot.png || fail "grim took no screenshot"
  cp shot.png /proc/self/fd/9/smoke-sway.png || say "the shot could not be saved in $1"
  ./screen_check --png shot.png "$x" "$y" "$w" "$h" || fail "the picture is not whole, 4:3 and centred in the tiled window"

  press $ENTER  # a new game: the get-ready screen and the opening cut-scene, then play
  sleep 12
  alive "before the keys in play"
  chord $SUPER $TWO
  stays 1 || fail "Super+2 switched the workspace in play (now '$(workspace)'): the game did not hold the keyboard"
  alive "after the keys in play"
  say "natively in play: Super+2 does not switch the workspace, the game plays on"
  kill -TERM $game; wait $game 2>/dev/null

  # ---- As an X client of sway's Xwayland (started on demand; it ends with its last client, so
  # a panel is kept open)
  setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups env HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    DISPLAY=:0 xhost +si:localuser:root >/dev/null 2>&1
  for _ in $(seq 1 50); do DISPLAY=:0 xhost >/dev/null 2>&1 && break; sleep 0.1; done
  DISPLAY=:0 ./x_panel 30 >/dev/null 2>&1 &
  env -u WAYLAND_DISPLAY DISPLAY=:0 ./zorvath >game.out 2>game.err &
  game=$!
  sleep 14
  alive "under Xwayland, before the title"
  say "$(grep -m1 '^Zorvath: ' game.err)"
  grep -q '^Zorvath: a window' game.err || fail "the game did not open its window under Xwayland"
  where=$(game_window)
  say "the game's window: $where"
  read -r how x y w h fx fy fw fh <<<"$where"
  [ -n "$fh" ] && [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1366 ] && [ $((fy + fh)) -le 768 ] ||
    fail "under Xwayland the window's frame goes past the output ($where)"
  press $ENTER
  for _ in $(seq 1 100); do grep -q "SDL_VIDEODRIVER=wayland" game.err && break; sleep 0.1; done
  local told
  told=$(grep -c "^Under Xwayland.*SDL_VIDEODRIVER=wayland" game.err)
  [ "$told" = 1 ] || fail "under Xwayland, in play, the game said $told times that SDL_VIDEODRIVER=wayland holds the keys (once expected)"
  say "under Xwayland: the game names SDL_VIDEODRIVER=wayland"
  kill -TERM $game; wait $game 2>/dev/null
  exit 0
}

case "${1:-}" in
  --bed) bed_stage "$2" ;;
esac

# ---- The run ---------------------------------------------------------------------------------------
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
for cmd in sway swaymsg grim Xwayland xhost setpriv unshare ip timeout; do
  command -v "$cmd" >/dev/null || { say "$cmd is not installed (scripts/install-deps)"; exit 1; }
done
for f in zorvath libzubi.so wayland_keys x_panel; do
  [ -x "$build/$f" ] || [ -f "$build/$f" ] || { say "no $build/$f (build the tests)"; exit 1; }
done

work=$(mktemp -d /tmp/zorvath-sway-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$build/wayland_keys" "$build/x_panel" "$here/run-sway.sh" "$here/seat_keys.sh" "$work/"
c++ -O2 "$here/screen_check.cpp" -o "$work/screen_check" -lX11 -lpng
start=$(date +%s)
set +e
(cd "$work" && SDL_AUDIODRIVER=dummy timeout -k 5 150 unshare --mount --net --pid --fork --kill-child --mount-proc \
   bash ./run-sway.sh --bed "$build")
code=$?
set -e
case $code in
  0) say "passed in $(($(date +%s) - start)) s" ;;
  124 | 137) say "FAILED: the run took more than 150 s"; exit 1 ;;
  *) say "FAILED (exit code $code)"; exit 1 ;;
esac
