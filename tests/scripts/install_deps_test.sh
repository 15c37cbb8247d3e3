#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg, apt-get and sudo: what each mode asks apt-get
# to install, on a machine that has nothing and on one that has everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/dpkg" <<'STUB'
#!/bin/sh
# dpkg -s PKG: installed when PKG is listed in $INSTALLED
grep -qx "$2" "$INSTALLED"
STUB
cat >"$work/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$APT_LOG"
STUB
cat >"$work/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$work/dpkg" "$work/apt-get" "$work/sudo"
export PATH="$work:$PATH" DPKG="$work/dpkg" APT_GET="$work/apt-get"
export INSTALLED="$work/installed" APT_LOG="$work/apt.log"

game="build-essential cmake pkg-config libsdl2-dev libsdl2-mixer-dev libpng-dev zlib1g-dev libcurl4-openssl-dev"
fail() { echo "FAIL: $*"; exit 1; }

asked() {  # the packages of the install line, one a line, sorted
  grep -o "install .*" "$APT_LOG" | tr ' ' '\n' | grep -v -e '^install$' -e '^-' | sort
}

# make run on a bare machine: the game's build needs, nothing else.
: >"$INSTALLED"; : >"$APT_LOG"
"$root/scripts/install-deps" >/dev/null
[ "$(asked)" = "$(printf '%s\n' $game | sort)" ] || fail "make run asked for: $(asked | xargs)"

# make test on a bare machine: those and the test beds.
: >"$APT_LOG"
"$root/scripts/install-deps" --test >/dev/null
for p in $game googletest clang xvfb openbox mutter weston; do
  asked | grep -qx "$p" || fail "make test did not ask for $p"
done

# make test once make run has installed the game's needs: only the test beds are asked for.
printf '%s\n' $game >"$INSTALLED"; : >"$APT_LOG"
"$root/scripts/install-deps" --test >/dev/null
for p in $game; do
  ! asked | grep -qx "$p" || fail "asked again for the installed $p"
done

# Everything there: apt-get is not called at all.
asked_all=$(asked)
printf '%s\n' $game $asked_all >"$INSTALLED"; : >"$APT_LOG"
"$root/scripts/install-deps" --test >/dev/null
[ ! -s "$APT_LOG" ] || fail "apt-get called with everything installed: $(cat "$APT_LOG")"

echo "install-deps: each mode asks for what it needs"
