# Sourced by the smoke runs inside their X server: waits up to 30 s for the game's window and
# prints its id (nothing when no window came).
game_window_id() {
  local id=""
  for _ in $(seq 1 300); do
    id=$(xdotool search --name "^Zorvath v1\.2$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
