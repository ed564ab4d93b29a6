#!/bin/bash
# The Debian package installed as a player installs it, on a throwaway system
# only (CI=true: a fresh clone on a machine or chroot made for it), as root: the
# .deb that package.build_and_check made and checked is installed, the installed
# game started from its menu entry under a private Xvfb until the title screen
# shows, quit with Escape, and the package purged, which must leave no file of
# it behind. Without CI=true it changes nothing and exits with 77, which ctest
# reports as skipped, saying so.
# Usage: install_play_remove.sh <dir with the .deb> <version> <title_shown tool>
set -euo pipefail

debs=$1 version=$2 title_shown=$3
datadir=/usr/share/velto
app_id=org.example.velto

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# Installing changes the machine, so only a CI run goes that far.
if [ "${CI:-}" != true ]; then
  echo "SKIP: install, play and purge skipped outside CI: this test installs velto on the machine and purges it," \
       "so it runs only with CI=true, as root; package.build_and_check has built and checked the package without installing it"
  exit 77
fi
for tool in dpkg dpkg-deb dpkg-query Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup test installs it"
done
[ "$(id -u)" -eq 0 ] || fail "CI=true, but installing the package needs root"
deb=$(compgen -G "$debs/velto_${version}_*.deb" | head -n 1) ||
  fail "no velto_${version}_*.deb in $debs: package.build_and_check makes it"
deb=$(cd "$(dirname "$deb")" && pwd -P)/$(basename "$deb")

work=$(mktemp -d "${TMPDIR:-/tmp}/velto-install.XXXXXX")
installed=0 xvfb_pid="" game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ "$installed" = 1 ] && dpkg --purge velto >/dev/null 2>&1
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cd "$work"

dpkg-deb -x "$deb" root
exe=$(sed -n 's/^Exec=//p' root/usr/share/applications/velto.desktop)
[ -n "$exe" ] || fail "the package's menu entry names no program"

step "installing $deb"
case "$(dpkg-query -W -f='${Status}' velto 2>/dev/null || true)" in
  "" | *not-installed) ;;
  *) fail "a velto package is on this machine already; the test will not replace it" ;;
esac
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' >paths
# What exists before is not the package's: directories it shares with others stay.
while read -r path; do
  if [ -d "$path" ]; then
    echo "$path" >>existing_dirs
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path exists already, so the test could not tell what the package leaves behind"
  fi
done <paths
touch existing_dirs
installed=1
dpkg -i "$deb"

step "checking the installed game"
[ -x "$exe" ] || fail "$exe is not an executable"
dpkg -S "$exe" | grep -q '^velto:' || fail "$exe is not the package's"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
page=$(man -w velto)
[ "$page" = /usr/share/man/man6/velto.6.gz ] || fail "man finds '$page' for velto"

step "playing the installed game under Xvfb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display 2>xvfb.log &
xvfb_pid=$!
for _ in $(seq 300); do [ -s display ] && break; sleep 0.1; done
[ -s display ] || { cat xvfb.log; fail "Xvfb did not start"; }
DISPLAY=:$(head -n 1 display)
export DISPLAY
# A private runtime directory, as a desktop session gives every program (SDL 3 looks there for Wayland first).
mkdir -m 0700 runtime
(cd / && XDG_RUNTIME_DIR="$work/runtime" exec "$exe") >game.out 2>game.err &
game_pid=$!
window=$(timeout 60 xdotool search --sync --name '^Game$' | head -n 1) || true
[ -n "$window" ] || { cat game.out game.err; fail "no window titled Game appeared"; }
shown=1
for _ in $(seq 150); do
  rc=0
  "$title_shown" "$window" "$datadir/img/help.png" >title.txt || rc=$?
  [ $rc -eq 0 ] && { shown=0; break; }
  [ $rc -eq 1 ] || { cat title.txt; fail "the window could not be checked"; }
  sleep 0.2
done
cat title.txt
[ $shown -eq 0 ] || fail "the title screen did not show"
xdotool windowfocus "$window"
xdotool key Escape
for _ in $(seq 300); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not quit on Escape"
status=0
wait "$game_pid" || status=$?
game_pid=""
cat game.out game.err
[ $status -eq 0 ] || fail "the game quit with status $status, not 0"
[ ! -s game.err ] || fail "the game reported errors"

step "removing the package"
dpkg --purge velto
installed=0
left=""
while read -r path; do
  if { [ -e "$path" ] || [ -L "$path" ]; } && ! grep -q -x -F "$path" existing_dirs; then
    left="$left $path"
  fi
done <paths
[ -z "$left" ] || fail "left behind after purging:$left"
echo "installed, played, quit and removed without a trace"
