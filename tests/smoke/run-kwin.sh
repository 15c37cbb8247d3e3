#!/usr/bin/env bash
# The game natively on KDE Plasma's Wayland compositor: KWin 5.27 run virtual (an output of
# 1366 x 768, no graphics card) with its Xwayland, a 44 px panel along the bottom (a dock window
# that reserves its strip, as Plasma's panel does), keys typed through KWin's fake input
# (wayland_keys), the virtual desktop read with xprop, the screen taken with KWin's ScreenShot2 and
# the windows read with a KWin script (kwin_bed.py).
#   - without the game, Ctrl+F2 and Ctrl+F1 switch the desktop (else this test proves nothing);
#   - natively (SDL_VIDEODRIVER=wayland), where SDL can tell neither the panel nor the title bar,
#     the window's frame lies within the output and off the panel, and the picture is whole in
#     it, 4:3 (KWin's shot saved as smoke-kwin.png in the build folder);
#   - in play, Ctrl+F2 does not switch the desktop and the game plays on.
# KWin runs from a private copy (the copy drops the file capability that a container refuses),
# in private mount, network and process namespaces: a /tmp of its own (its X display :0 meets
# nobody else's), its own D-Bus session, settings and home; every process of the run ends with it.
# Usage: tests/smoke/run-kwin.sh [build folder]
set -euo pipefail

say() { echo "kwin: $*"; }

# Evdev key codes.
ENTER=28 CTRL=29 F1=59 F2=60
PANEL=44

# ---- Inside the D-Bus session: KWin, the keys and the game -----------------------------------------
session_stage() {
  exec 2>&3 3>&-  # (the D-Bus daemon's own complaints stay out of the log)
  set +e
  trap 'kill $(jobs -p) 2>/dev/null' EXIT  # (the D-Bus session ends only once KWin has gone)
  fail() {
    say "FAILED: $1"
    for f in game.err keys.err windows.txt kwin.log; do
      [ -s "$f" ] && { echo "--- $f (last lines)"; tail -n 15 "$f"; }
    done
    exit 1
  }
  ./kwin_wayland --virtual --xwayland --width 1366 --height 768 --socket wayland-kwin >kwin.log 2>&1 &
  local wm=$! up=""
  export DISPLAY=:0 WAYLAND_DISPLAY=wayland-kwin
  for _ in $(seq 1 200); do
    kill -0 $wm 2>/dev/null || fail "KWin ended at start-up"
    if xprop -root _NET_NUMBER_OF_DESKTOPS 2>/dev/null | grep -q '= 2$'; then
      up=1
      break
    fi
    sleep 0.1
  done
  [ -n "$up" ] || fail "KWin's Xwayland did not come up on :0 with 2 desktops within 20 s"
  desktop() { xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | sed -n 's/.* = \([0-9]*\)$/\1/p'; }

  ./x_panel $PANEL >panel.out 2>&1 &
  for _ in $(seq 1 50); do grep -q ready panel.out && break; sleep 0.1; done
  grep -q ready panel.out || fail "the panel did not come"

  . ./seat_keys.sh
  seat_keys_start "ready fake-input" ./wayland_keys || fail "no fake input from KWin ($reply)"
  current() { desktop; }

  chord $CTRL $F2
  reaches 1 || fail "Ctrl+F2 does not switch the desktop here (now '$(desktop)'): the test would prove nothing"
  chord $CTRL $F1
  reaches 0 || fail "Ctrl+F1 does not switch the desktop back"
  say "without the game: Ctrl+F2 switches the desktop"

  printf '\x00\x00' >Settings.dat  # the online notice seen; a window
  SDL_VIDEODRIVER=wayland ./zorvath >game.out 2>game.err &
  local game=$!
  alive() { kill -0 $game 2>/dev/null || fail "the game ended by itself ($1)"; }
  sleep 14  # loading, the wait and the intro; then the title screen
  alive "before the title"
  say "$(grep -m1 '^Zorvath: ' game.err)"
  local line
  /usr/bin/python3 kwin_bed.py windows >windows.txt
  line=$(grep '^Zorvath v1.2|' windows.txt)
  say "the game's window: $line"
  local kind fx fy fw fh ix iy iw ih ax ay aw ah
  IFS='|' read -r _ kind frame inside area <<<"$line"
  read -r _ fx fy fw fh <<<"$frame"
  read -r _ ix iy iw ih <<<"$inside"
  read -r _ ax ay aw ah <<<"$area"
  [ "$kind" = wayland ] || fail "the game's window is not a native Wayland window ($line)"
  [ "$ah" -le $((768 - PANEL)) ] || fail "KWin does not keep windows off the panel: the test would prove nothing"
  say "title bar $((iy - fy)) px, borders left $((ix - fx)), right $((fx + fw - ix - iw)), bottom $((fy + fh - iy - ih))"
  [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1366 ] && [ $((fy + fh)) -le 768 ] ||
    fail "the window's frame goes past the output"
  [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] && [ $((fx + fw)) -le $((ax + aw)) ] && [ $((fy + fh)) -le $((ay + ah)) ] ||
    fail "the window's frame goes past the desktop's usable area (behind the panel)"
  /usr/bin/python3 kwin_bed.py shot shot.png 1366 768 || fail "KWin took no screenshot"
  cp shot.png /proc/self/fd/9/smoke-kwin.png || say "the shot could not be saved in $1"
  ./screen_check --png shot.png "$ix" "$iy" "$iw" "$ih" || fail "the picture is not whole, 4:3 and centred in the window"

  press $ENTER  # a new game: the get-ready screen and the opening cut-scene, then play
  sleep 12
  alive "before the keys in play"
  chord $CTRL $F2
  stays 0 || fail "Ctrl+F2 switched the desktop in play (now '$(desktop)'): the game did not hold the keyboard"
  alive "after the keys in play"
  say "natively in play: Ctrl+F2 does not switch the desktop, the game plays on"
  kill -TERM $game; wait $game 2>/dev/null
  exit 0
}

# ---- Inside the namespaces: a /tmp, settings and a D-Bus session of its own ----------------------
namespace_stage() {
  # The build folder, where the shot is saved, held open: the /tmp of the bed covers the real one,
  # and the build folder may be under it.
  exec 9<"$1"
  mount -t tmpfs -o mode=1777 zorvath-kwin /tmp
  mkdir /tmp/bed
  cp -a . /tmp/bed/
  cd /tmp/bed
  mkdir -m 1777 /tmp/.X11-unix
  ip link set lo up
  cp /usr/bin/kwin_wayland ./kwin_wayland  # a plain copy: without the file capability
  mkdir -m 700 runtime
  mkdir -p home config
  printf '[Desktops]\nNumber=2\nRows=1\n' >config/kwinrc
  exec env -i PATH="$PATH" LANG=C.UTF-8 HOME="$PWD/home" XDG_RUNTIME_DIR="$PWD/runtime" \
    XDG_CONFIG_HOME="$PWD/config" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    SDL_AUDIODRIVER=dummy \
    dbus-run-session -- bash ./run-kwin.sh --session "$1" 3>&2 2>/dev/null
}

case "${1:-}" in
  --session) session_stage "$2" ;;
  --namespace) namespace_stage "$2" ;;
esac

# ---- The run ---------------------------------------------------------------------------------------
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
for cmd in kwin_wayland Xwayland dbus-run-session unshare ip xprop timeout; do
  command -v "$cmd" >/dev/null || { say "$cmd is not installed (scripts/install-deps)"; exit 1; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || { say "python3-dbus or python3-gi is not installed (scripts/install-deps)"; exit 1; }
for f in zorvath libzubi.so wayland_keys x_panel; do
  [ -f "$build/$f" ] || { say "no $build/$f (build the tests)"; exit 1; }
done

work=$(mktemp -d /tmp/zorvath-kwin-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/zorvath" "$build/libzubi.so" "$build/wayland_keys" "$build/x_panel" "$here/kwin_bed.py" "$here/run-kwin.sh" "$here/seat_keys.sh" "$work/"
c++ -O2 "$here/screen_check.cpp" -o "$work/screen_check" -lX11 -lpng
start=$(date +%s)
userns=()
[ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
set +e
(cd "$work" && timeout -k 5 150 unshare "${userns[@]}" --mount --net --pid --fork --kill-child --mount-proc \
   bash ./run-kwin.sh --namespace "$build")
code=$?
set -e
case $code in
  0) say "passed in $(($(date +%s) - start)) s" ;;
  124 | 137) say "FAILED: the run took more than 150 s"; exit 1 ;;
  *) say "FAILED (exit code $code)"; exit 1 ;;
esac
