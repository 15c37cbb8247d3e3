#!/usr/bin/env bash
# The game's keys on GNOME's Wayland desktop: mutter run headless as a Wayland compositor, the
# game an X client of its Xwayland, keys typed as a keyboard on mutter's seat (its remote-desktop
# D-Bus interface, through mutter_keys.py). Mutter switches workspaces with Ctrl+Alt+arrows and
# Super+PageUp/PageDown, and lets an X window's keyboard grab take keys from it only when the
# window has asked for it first.
#   - without the game, and with the game's window on its title screen, the keys switch the
#     workspace (else this test would prove nothing);
#   - in play, with fire (left Ctrl) and thrust (left Alt) held, cursor right, and then
#     Super+PageDown: the workspace stays, the game keeps the focus and plays on;
#   - the hold lets go of the keyboard, and after it the workspace stays again;
#   - the game says once that it cannot tell whether the desktop gave it the keyboard;
#   - ESC and Y leave the game (the keyboard is let go at the prompt), ESC and Y at the title end
#     the program with exit code 0.
# Everything runs in private mount, network and process namespaces: a /tmp of its own (so its X
# display :0 meets nobody else's), its own D-Bus session, settings and home, and every process of
# the run ends with it, whatever happens.
# Usage: tests/smoke/run-mutter.sh [build folder]
set -euo pipefail

say() { echo "mutter: $*"; }

# Evdev key codes.
ESC=1 Y=21 ENTER=28 CTRL=29 A=30 ALT=56 PAGE_UP=104 LEFT=105 RIGHT=106 PAGE_DOWN=109 PAUSE=119 SUPER=125

# ---- Inside the D-Bus session: mutter, the keys and the game ---------------------------------------
session_stage() {
  exec 2>&3 3>&-  # (the D-Bus daemon's own complaints stay out of the log)
  set +e
  fail() {
    say "FAILED: $1"
    for f in game.err keys.err mutter.log; do
      [ -s "$f" ] && { echo "--- $f (last lines)"; tail -n 15 "$f"; }
    done
    exit 1
  }

  mutter --wayland --headless --virtual-monitor 1024x768 >mutter.log 2>&1 &
  local wm=$! auth="" up=""
  for _ in $(seq 1 200); do
    kill -0 $wm 2>/dev/null || fail "mutter ended at start-up"
    auth=$(ls -t "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
    if [ -n "$auth" ] && DISPLAY=:0 XAUTHORITY=$auth xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null |
         grep -q '= 4$'; then
      up=1
      break
    fi
    sleep 0.1
  done
  [ -n "$up" ] || fail "mutter's Xwayland did not come up on :0 with 4 workspaces within 20 s"
  export DISPLAY=:0 XAUTHORITY=$auth

  . ./seat_keys.sh
  seat_keys_start ready /usr/bin/python3 mutter_keys.py || fail "no remote-desktop keyboard on mutter's seat"
  desktop() { xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | sed -n 's/.* = \([0-9]*\)$/\1/p'; }
  current() { desktop; }
  # Whether an X client (the game) holds the keyboard: "held" or "free".
  keyboard_is() { ask grab; [ "$reply" = "$1" ]; }
  # Presses a key until the X keyboard is held or free (up to four times, 1.5 s each: a life
  # lost at that moment passes a key by).
  press_until() {
    for _ in 1 2 3 4; do
      press "$2"
      for _ in $(seq 1 15); do keyboard_is "$1" && return 0; sleep 0.1; done
    done
    return 1
  }

  # Without the game the keys are the desktop's.
  chord $CTRL $ALT $RIGHT
  reaches 1 || fail "Ctrl+Alt+Right does not switch the workspace here (now '$(desktop)'): the test would prove nothing"
  chord $SUPER $PAGE_UP
  reaches 0 || fail "Super+PageUp does not switch the workspace back"
  chord $SUPER $PAGE_DOWN
  reaches 1 || fail "Super+PageDown does not switch the workspace here: the test would prove nothing"
  chord $CTRL $ALT $LEFT
  reaches 0 || fail "Ctrl+Alt+Left does not switch the workspace back"
  say "without the game: Ctrl+Alt+Right and Super+PageDown switch the workspace"

  printf '\x00\x00' >Settings.dat  # the online notice seen; a window
  ./zorvath >game.out 2>game.err &
  local game=$!
  . ./game_window.sh
  local id
  id=$(game_window_id)
  [ -n "$id" ] || fail "no window titled Zorvath v1.2"
  alive() { kill -0 $game 2>/dev/null || fail "the game ended by itself ($1)"; }
  focused() {
    local active
    for _ in $(seq 1 50); do
      active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}')
      [[ "$active" =~ ^0x[0-9a-fA-F]+$ ]] && [ "$((active))" = "$id" ] && return 0
      sleep 0.1
    done
    return 1
  }
  focused || fail "mutter did not give the game's window the focus"

  sleep 13  # loading, the wait and the intro; then the title screen
  alive "before the title"
  keyboard_is free || fail "the keyboard is held on the title screen"
  chord $SUPER $PAGE_DOWN
  reaches 1 || fail "Super+PageDown did not switch the workspace at the title: the keyboard was held"
  chord $SUPER $PAGE_UP
  reaches 0 || fail "Super+PageUp did not bring the game's workspace back"
  focused || fail "the game's window did not get the focus back"
  say "at the title: the keys switch the workspace"

  press $ENTER  # a new game: the get-ready screen and the opening cut-scene, then play
  sleep 12
  alive "before the keys in play"
  keyboard_is held || fail "the game does not hold the X keyboard in play"
  chord $CTRL $ALT $RIGHT
  stays 0 || fail "the workspace switched in play (now '$(desktop)'): mutter did not let the game hold the keyboard"
  chord $SUPER $PAGE_DOWN
  stays 0 || fail "Super+PageDown switched the workspace in play (now '$(desktop)')"
  alive "after the keys in play"
  focused || fail "the game's window lost the focus in play"
  keyboard_is held || fail "the game left play after the keys"
  say "in play: the workspace stays, the game plays on"

  # The hold lets go of the keyboard and any key takes it back: asked for again, and held again.
  press_until free $PAUSE || fail "the hold did not let go of the keyboard"
  press_until held $A || fail "the keyboard was not held again after the hold"
  chord $CTRL $ALT $RIGHT
  stays 0 || fail "the workspace switched in play after the hold (now '$(desktop)')"
  alive "after the hold"
  say "after the hold: the workspace stays"

  local told
  told=$(grep -c "Under Xwayland the game cannot tell whether the desktop lets it hold the keyboard" game.err)
  [ "$told" = 1 ] || fail "the game said $told times that it cannot tell whether the keyboard is held (once expected)"

  # Leaves the game through its exit prompt, which lets go of the keyboard.
  press_until free $ESC || fail "the game's exit prompt did not let go of the keyboard"
  press $Y
  sleep 3
  alive "after leaving the game"
  press $ESC  # the title's exit prompt: the end
  sleep 1
  press $Y
  for _ in $(seq 1 100); do
    kill -0 $game 2>/dev/null || break
    sleep 0.1
  done
  kill -0 $game 2>/dev/null && fail "the program did not end at the title's exit prompt"
  wait $game
  local code=$?
  [ "$code" = 0 ] || fail "the program ended with exit code $code"
  say "the program ended with exit code 0"
  kill $wm 2>/dev/null
  wait $wm 2>/dev/null
  exit 0
}

# ---- Inside the namespaces: a /tmp, settings and a D-Bus session of its own ----------------------
namespace_stage() {
  # The working folder stays reachable as the current one after /tmp is covered.
  mount -t tmpfs -o mode=1777 zorvath-mutter /tmp
  mkdir /tmp/bed
  cp -a . /tmp/bed/
  cd /tmp/bed
  mkdir -m 1777 /tmp/.X11-unix
  ip link set lo up
  mkdir -m 700 runtime
  mkdir -p home config/glib-2.0/settings
  # At least two workspaces, whatever the machine's defaults (GNOME Shell's make them dynamic).
  cat >config/glib-2.0/settings/keyfile <<'EOF'
[org/gnome/mutter]
dynamic-workspaces=false

[org/gnome/desktop/wm/preferences]
num-workspaces=4
EOF
  exec env -i PATH="$PATH" LANG=C.UTF-8 HOME="$PWD/home" XDG_RUNTIME_DIR="$PWD/runtime" \
    XDG_CONFIG_HOME="$PWD/config" GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 SDL_AUDIODRIVER=dummy \
    dbus-run-session -- bash ./run-mutter.sh --session 3>&2 2>/dev/null
}

case "${1:-}" in
  --session) session_stage ;;
  --namespace) namespace_stage ;;
esac

# ---- The run ---------------------------------------------------------------------------------------
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
for cmd in mutter Xwayland dbus-run-session unshare ip xprop xdotool timeout; do
  command -v "$cmd" >/dev/null || { say "$cmd is not installed (scripts/install-deps)"; exit 1; }
done
/usr/bin/python3 -c 'import dbus' 2>/dev/null || { say "python3-dbus is not installed (scripts/install-deps)"; exit 1; }
[ -x "$build/zorvath" ] || { say "no program $build/zorvath"; exit 1; }

work=$(mktemp -d /tmp/zorvath-mutter-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$here/game_window.sh" "$here/mutter_keys.py" "$here/seat_keys.sh" "$work/"
cp "$here/run-mutter.sh" "$work/"
# Root makes the namespaces itself; anybody else as root of a user namespace of their own.
userns=()
[ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
set +e
(cd "$work" && timeout -k 5 150 unshare "${userns[@]}" --mount --net --pid --fork --kill-child --mount-proc \
   bash ./run-mutter.sh --namespace)
code=$?
set -e
case $code in
  0) say "passed" ;;
  124 | 137) say "FAILED: the run took more than 150 s"; exit 1 ;;
  *) say "FAILED (exit code $code)"; exit 1 ;;
esac
