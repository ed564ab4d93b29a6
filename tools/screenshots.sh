#!/bin/bash
# Takes the README's screenshots from the real game under a private Xvfb:
# the title screen, a running game, the pause screen and a game that has ended.
# Writes docs/screenshots/{title,running,paused,game-over}.png.
# Usage: tools/screenshots.sh   (the game-over shot waits for the game to end by itself: a few minutes)
set -eu
cd "$(dirname "$0")/.."
scripts/build test >/dev/null
scripts/setup tools
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
xvfb=""; game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

SDL_AUDIODRIVER=dummy build/velto &
game=$!
window=$(build/tests/e2e/xwin find Game)
shot() { build/tests/e2e/xwin grab "$window" "$work/$1.ppm"; }
key() { xdotool windowfocus --sync "$window" key "$@"; }

sleep 1; shot title
key s; sleep 4; shot running
key p; sleep 1; shot paused
key p

# A game that is over no longer changes: wait until shots 2 s apart agree, twice
# running, everywhere but in the cursor's row, which pulses.
same() {
  /usr/bin/python3 - "$work/a.ppm" "$work/b.ppm" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
diff = ImageChops.difference(a, b)
changed = [row for row in range(16) if diff.crop((0, 32 * row, 195, 32 * row + 32)).getbbox()]
sys.exit(0 if set(changed) <= {8} else 1)
PY
}
agreed=0
for _ in $(seq 450); do
  shot a; sleep 2; shot b
  if same; then agreed=$((agreed + 1)); else agreed=0; fi
  [ "$agreed" -ge 2 ] && break
done
shot game-over
key Escape
wait "$game" || true
game=""

for name in title running paused game-over; do
  /usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], optimize=True)" \
    "$work/$name.ppm" "$out/$name.png"
done
echo "wrote $out/title.png running.png paused.png game-over.png"
