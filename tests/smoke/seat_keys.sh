# Keys on a desktop's seat, for the smoke runs that press them through a key helper of their own
# (mutter_keys.py, wayland_keys): the helper reads one request a line ("key CODE down", ...) and
# answers each with a line. Sourced; the run defines fail, and `current`, which prints the
# desktop or workspace shown now.

# Starts the helper (the command given) and waits for it to say the line `ready`; the helper's
# last answer stays in $reply.
seat_keys_start() {
  local ready=$1
  shift
  coproc KEYS { exec "$@" 2>keys.err; }
  reply=""
  read -t 10 -r reply <&"${KEYS[0]}"
  [ "$reply" = "$ready" ]
}
ask() {
  echo "$*" >&"${KEYS[1]}" || fail "the key helper has gone ($*)"
  read -t 5 -r reply <&"${KEYS[0]}" || fail "the key helper did not answer ($*)"
}
# Keys held down in order, then let go in the reverse order (as a player holding fire and thrust
# turns right).
chord() {
  local k
  for k in "$@"; do ask key "$k" down; sleep 0.1; done
  sleep 0.1
  for ((k = $#; k >= 1; k--)); do ask key "${!k}" up; sleep 0.05; done
}
press() { ask key "$1" down; sleep 0.05; ask key "$1" up; }
# The desktop becomes $1 within 3 s.
reaches() {
  for _ in $(seq 1 30); do [ "$(current)" = "$1" ] && return 0; sleep 0.1; done
  return 1
}
# The desktop is still $1 a second later.
stays() { sleep 1; [ "$(current)" = "$1" ]; }
