#!/bin/bash
# The Debian package as a player gets it: built from the checkout in a Release build
# of its own, checked by lintian, installed on this machine, its menu entry,
# metainfo and manual page validated, the installed game started from its menu
# entry under a private Xvfb until the title screen shows, quit with Escape, and the
# package purged, which must leave no file of it behind.
# Usage: install_play_remove.sh <source dir> <version> <title_shown tool>
# Exits with 77 (skipped) when this machine cannot take the package.
set -euo pipefail

src=$1 version=$2 title_shown=$3
datadir=/usr/share/velto

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "this is not a Debian system (no dpkg)"
for tool in dpkg-shlibdeps dpkg-buildflags lintian desktop-file-validate appstreamcli man Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup test installs it"
done
case "$(dpkg-query -W -f='${Status}' velto 2>/dev/null || true)" in
  "" | *not-installed) ;;
  *) skip "a velto package is on this machine already; the test will not replace it" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/velto-package.XXXXXX")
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

step "building the package (Release, prefix /usr, Debian's hardening flags)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
if ! CFLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
     LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
     cmake -S "$src" -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
           -DCMAKE_INSTALL_BINDIR=games -DVELTO_TESTS=OFF -DVELTO_BENCH=OFF >build.log 2>&1 ||
   ! cmake --build build -j "$(nproc)" >>build.log 2>&1 ||
   ! (cd build && cpack -G DEB) >>build.log 2>&1; then
  cat build.log
  fail "the package did not build"
fi
deb=$(echo build/velto_"$version"_*.deb)
[ -f "$deb" ] || fail "no velto_${version}_*.deb was made"
dpkg-deb --info "$deb"

step "lintian"
if ! lintian --fail-on error,warning --display-info "$deb" >lintian.txt 2>&1; then
  cat lintian.txt
  fail "lintian found errors or warnings"
fi
grep -v 'running with root privileges' lintian.txt || true

step "installing"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' >paths
# What exists before is not the package's: directories it shares with others stay.
while read -r path; do
  if [ -d "$path" ]; then
    echo "$path" >>existing_dirs
  elif [ -e "$path" ] || [ -L "$path" ]; then
    skip "$path exists already, so the test could not tell what the package leaves behind"
  fi
done <paths
touch existing_dirs
installed=1
dpkg -i "$deb"

step "checking the installed files"
exe=$(sed -n 's/^Exec=//p' /usr/share/applications/velto.desktop)
[ "$exe" = /usr/games/velto ] || fail "the menu entry runs '$exe', not /usr/games/velto"
[ -x "$exe" ] || fail "$exe is not an executable"
dpkg -S "$exe" | grep -q '^velto:' || fail "$exe is not the package's"
# The game has to read the files it was packaged with, not the checkout's.
grep -a -q -F "$datadir/img/help.png" "$exe" || fail "$exe does not read its pictures from $datadir/"
if grep -a -q -F "$src/assets" "$exe"; then fail "$exe reads the checkout's assets"; fi
for asset in "$src"/assets/img/* "$src"/assets/wav/* "$src"/assets/mp3/*; do
  cmp "$asset" "$datadir/${asset#"$src"/assets/}" || fail "$asset is not installed as it is in the checkout"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/velto.png
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size x $size PNG"
done
docs=(LICENSE README.md copyright changelog.gz)
[ -f "$src/docs/CREDITS.md" ] && docs+=(CREDITS.md)
for doc in "${docs[@]}"; do
  [ -s "/usr/share/doc/velto/$doc" ] || fail "/usr/share/doc/velto/$doc is missing"
done

step "validating the menu entry, the metainfo and the manual page"
desktop-file-validate /usr/share/applications/velto.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/velto.metainfo.xml || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" /usr/share/metainfo/velto.metainfo.xml ||
  fail "the metainfo does not name release $version"
page=$(man -w velto)
[ "$page" = /usr/share/man/man6/velto.6.gz ] || fail "man finds '$page' for velto"
MANWIDTH=80 man --warnings -l "$page" >man.txt 2>man.warnings
if [ -s man.warnings ]; then cat man.warnings; fail "the manual page renders with warnings"; fi
grep -q "velto $version" man.txt || fail "the manual page does not show version $version"
grep -q "$datadir/img/" man.txt || fail "the manual page does not name $datadir/"

step "playing the installed game under Xvfb"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>display 2>xvfb.log &
xvfb_pid=$!
for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
[ -s display ] || { cat xvfb.log; fail "Xvfb did not start"; }
export DISPLAY=:$(head -n 1 display)
(cd / && exec "$exe") >game.out 2>game.err &
game_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Game$' | head -n 1) || true
[ -n "$window" ] || { cat game.out game.err; fail "no window titled Game appeared"; }
shown=1
for _ in $(seq 50); do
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
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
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
