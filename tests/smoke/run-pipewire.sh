#!/usr/bin/env bash
# The game's sound through a desktop's sound server: PipeWire with its PulseAudio server and
# WirePlumber, in a D-Bus session of their own and a private XDG_RUNTIME_DIR, with two null sinks
# and no sound card. The game (in a window under Xvfb, its audio driver left to SDL) plays to one
# sink; a plain SDL program (tests/tools/sdl_tone.cpp), its device opened as the game opens its
# own, plays a steady tone to the other at the same time; a busy process loads the machine by
# about 1, as a desktop's work would. After the title screen a game is started and played for a
# minute with key presses sent as xdotool sends them (tests/smoke/sound_play.py): fire twice a
# second, turning, thrust. parec records both sinks' monitors
# (float32, 48 kHz) through that minute, and tests/tools/sink_check.cpp counts in each recording
# the dropouts: runs of exact digital silence between 0.7 and 50 ms with sound on both sides.
# A dropout of the game's is shared when the plain program's recording is silent (any run of
# exact silence of 0.7 ms or more) at the same moment by the wall clock, the two silences
# overlapping or less than 50 ms apart: the machine stopped both programs (a stall of the whole
# machine), and that is no fault of the game's. The others are the game's own.
# Passes when
#   - both recordings sound through the minute (neither program ran silent),
#   - the game has no more dropouts of its own than max(1, a quarter of the plain program's):
#     at most one at a desktop's load, and on a busier machine never more than a quarter of what
#     the plain program suffers at the same time,
#   - the median time from a fire key press to the shot's onset at the sink is 70 ms or less.
# Prints the counts, the longest runs, the game's dropouts shared and its own (each with the
# plain program's silence nearest to it by the wall clock), the key-to-sound figures and what the
# server made of each stream. SOUND_BED_LOAD sets the number of busy processes (1),
# SOUND_BED_SECONDS the minute of play (60); SOUND_BED_DRIVER, when set, is given to both
# programs as their SDL_AUDIODRIVER; SOUND_BED_KEEP keeps the recordings and logs.
set -euo pipefail
build=${1:-build}
build=$(realpath "$build")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
load=${SOUND_BED_LOAD:-1}
seconds=${SOUND_BED_SECONDS:-60}

log() { echo "sound bed: $*"; }
for tool in pipewire pipewire-pulse wireplumber pactl parec dbus-run-session xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { log "$tool is not installed (scripts/install-deps --test)"; exit 1; }
done
for tool in zorvath libzubi.so sdl_tone sink_check; do
  [ -e "$build/$tool" ] || { log "$build/$tool is missing: build the tests first"; exit 1; }
done

work=$(mktemp -d /tmp/zorvath-pipewire-XXXXXX)
trap '[ -n "${SOUND_BED_KEEP:-}" ] && echo "sound bed: kept $work" || rm -rf "$work"' EXIT
mkdir -m 0700 "$work/run"
mkdir -p "$work/game" "$work/config" "$work/state"
cp "$build/zorvath" "$build/libzubi.so" "$here/game_window.sh" "$work/game/"
cp "$build/sdl_tone" "$build/sink_check" "$here/sound_play.py" "$work/"
cp "$root/snd/PlayerShootSnd.ogg" "$work/"
# Past the intro and the online notice: the title screen.
printf '\x00\x00' >"$work/game/Settings.dat"

# Inside the D-Bus session: the sound server, the two programs, the recordings.
cat >"$work/session.sh" <<'EOF_SESSION'
set -u
cd "$(dirname "$0")"
say() { echo "sound bed: $*"; }
pipewire >pipewire.log 2>&1 & server=$!
wireplumber >wireplumber.log 2>&1 & manager=$!
pipewire-pulse >pipewire-pulse.log 2>&1 & pulse=$!
ready=0
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && { ready=1; break; }
  sleep 0.1
done
[ "$ready" = 1 ] || { say "the sound server did not start:"; tail -n 5 ./*.log; exit 80; }
pactl load-module module-null-sink sink_name=zorvath_game >/dev/null
pactl load-module module-null-sink sink_name=zorvath_plain >/dev/null
for _ in $(seq 1 50); do
  [ "$(pactl list short sinks | grep -c 'zorvath_')" = 2 ] && break
  sleep 0.1
done
[ "$(pactl list short sinks | grep -c 'zorvath_')" = 2 ] || { say "the null sinks did not come"; exit 81; }

busy=()
for _ in $(seq 1 "$LOAD"); do
  (while :; do :; done) & busy+=($!)
done
stop_all() {
  for p in "${busy[@]}" $server $manager $pulse; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}

PULSE_SINK=zorvath_plain ./sdl_tone $((SECONDS_OF_PLAY + 60)) >tone.log 2>&1 & tone=$!
PULSE_SINK=zorvath_game xvfb-run -a -s "-screen 0 1024x768x24" bash ./play.sh
played=$?
kill $tone 2>/dev/null
wait $tone 2>/dev/null
stop_all
exit $played
EOF_SESSION

# Inside the X server: the game, played.
cat >"$work/play.sh" <<'EOF_PLAY'
set -u
cd "$(dirname "$0")"
say() { echo "sound bed: $*"; }
(cd game && exec ./zorvath >../game.log 2>&1) & pid=$!
. game/game_window.sh
id=$(game_window_id)
[ -n "$id" ] || { say "no window titled Zorvath v1.2"; kill -9 $pid; exit 90; }
sleep 13  # loading, the wait and the intro: the title screen
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool key Return  # a new game: the get-ready screen and the opening cut-scene (20 s), then play
sleep 20
kill -0 $pid 2>/dev/null || { say "the game ended before play"; exit 91; }
parec --device=zorvath_game.monitor --format=float32le --rate=48000 --channels=2 --raw \
  --latency-msec=50 2>/dev/null | ./sink_check record game.raw $((SECONDS_OF_PLAY + 1)) & rec_game=$!
parec --device=zorvath_plain.monitor --format=float32le --rate=48000 --channels=2 --raw \
  --latency-msec=50 2>/dev/null | ./sink_check record plain.raw $((SECONDS_OF_PLAY + 1)) & rec_plain=$!
sleep 1
(sleep $((SECONDS_OF_PLAY / 2)); pactl list sink-inputs >sink-inputs.txt) &
./sound_play.py "$SECONDS_OF_PLAY" presses.txt || { say "the keys could not be sent"; kill -9 $pid; exit 92; }
kill -0 $pid 2>/dev/null || { say "the game ended in play"; exit 93; }
wait $rec_game $rec_plain  # a second after the last beat; parec ends with its reader
kill -TERM $pid
wait $pid 2>/dev/null
exit 0
EOF_PLAY

log "PipeWire $(pipewire --version | sed -n 's/.*libpipewire \([0-9.]*\).*/\1/p' | head -n 1), load $load, ${seconds} s of play"
set +e
# (Nothing of the caller's sound settings: the driver is SDL's choice unless SOUND_BED_DRIVER names one.)
( cd "$work" && env -u SDL_AUDIODRIVER -u PULSE_LATENCY_MSEC -u PULSE_SERVER -u PULSE_SINK \
    -u PULSE_RUNTIME_PATH -u PIPEWIRE_REMOTE -u PIPEWIRE_RUNTIME_DIR \
    ${SOUND_BED_DRIVER:+SDL_AUDIODRIVER=$SOUND_BED_DRIVER} \
    XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    LOAD="$load" SECONDS_OF_PLAY="$seconds" timeout $((seconds + 90)) dbus-run-session -- bash ./session.sh )
code=$?
set -e
[ "$code" -eq 0 ] || { log "the run failed ($code)"; tail -n 5 "$work"/*.log; exit 1; }

cd "$work"
read_count() { ./sink_check silences "$1" 2>>silences.txt; }
game=$(read_count game.raw)
plain=$(read_count plain.raw)
shared=$(./sink_check shared game.raw plain.raw 2>shared.txt) || shared=""
onsets=$(./sink_check onsets game.raw presses.txt PlayerShootSnd.ogg)
log "game:  $game"
log "plain: $plain"
[ -s silences.txt ] && sed 's/^/  /' silences.txt
log "game, matched with plain by the wall clock: $shared"
[ -s shared.txt ] && sed 's/^/  /' shared.txt
log "key to sound: $onsets"
log "$(head -n 1 tone.log)"
log "the streams as the server has them:"
grep -E 'Sink Input #|application.name = |ch [0-9]+Hz|Buffer Latency|Sink Latency|node.latency|pulse.attr' \
  sink-inputs.txt 2>/dev/null | sed 's/^[[:space:]]*/  /' || true

# The figures: N of "silences N ...", S of "sounding S", the median of the onsets.
field() { echo "$1" | awk -v k="$2" '{for (i = 1; i < NF; i++) if ($i == k) print $(i + 1)}'; }
g=$(field "$game" silences); p=$(field "$plain" silences)
failed=0
for name in game plain; do
  line=${!name}
  if awk -v s="$(field "$line" sounding)" -v t="$(field "$line" seconds)" 'BEGIN {exit !(s < 0.8 * t)}'; then
    log "the $name's recording is silent most of the time: no sound came through"; failed=1
  fi
done
# Of its own, at most one, and never more than a quarter of the plain program's:
# own <= max(1, plain / 4). Where the plain program has fewer than four (a machine as quiet as a
# desktop) one is let pass as a chance event; on a machine busier than a desktop the plain
# program's count sets the bar. The dropouts shared with the plain program are the machine's.
own=$(field "$shared" own); common=$(field "$shared" shared)
if [ -z "$own" ]; then
  log "the game's dropouts could not be matched with the plain program's"; failed=1
elif [ $((4 * own)) -gt $(( p > 4 ? p : 4 )) ]; then
  log "the game dropped out $own times on its own ($g in all, $common at the plain program's moments;" \
    "the plain program $p): at most max(1, $p / 4) passes"; failed=1
fi
median=$(field "$onsets" median)
if [ -z "$median" ] || [ "$(field "$onsets" onsets)" -lt 10 ]; then
  log "too few shots heard to time the key presses"; failed=1
elif awk -v m="$median" 'BEGIN {exit !(m > 70)}'; then
  log "key to sound takes $median ms (median): more than 70"; failed=1
fi
[ "$failed" = 0 ] || exit 1
log "passed"
