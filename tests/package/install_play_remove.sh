#!/bin/bash
# The Debian package as a player gets it. Always: built twice from the checkout, in
# two Release builds of its own in different directories, with SOURCE_DATE_EPOCH
# from the commit, and the two .debs compared byte for byte; checked by lintian;
# its menu entry, metainfo, manual page, icons, data and documents checked in the
# unpacked package. Only under CI=true (a throwaway machine or chroot), as root:
# installed, the installed game started from its menu entry under a private Xvfb
# until the title screen shows, quit with Escape, and the package purged, which
# must leave no file of it behind.
# Usage: install_play_remove.sh <source dir> <version> <title_shown tool>
# Exits with 77 (skipped) when this is not a Debian system, and after the checks
# above when CI is not true (the install part is then the part skipped).
set -euo pipefail

src=$(cd "$1" && pwd -P) version=$2 title_shown=$3
datadir=/usr/share/velto
app_id=org.example.velto

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "this is not a Debian system (no dpkg)"
for tool in dpkg-shlibdeps dpkg-buildflags lintian desktop-file-validate appstreamcli man file ar; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup test installs it"
done
# Installing changes the machine, so only a CI run (a fresh clone on a machine or
# chroot made for it) goes that far.
play=0
[ "${CI:-}" = true ] && play=1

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

# The packaged files' dates: the commit's time, so that every build of one commit
# makes the same .deb.
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$src" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
  echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, the time of commit $(git -C "$src" rev-parse --short HEAD)"
else
  if [ -e "$src/.git" ]; then
    why="git cannot read the checkout $src (no git, or another user's repository)"
  else
    why="$src is not a git checkout"
  fi
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$why: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH as given"
  else
    # Without a commit, the date of the release in the package's changelog.
    release=$(sed -n 's/^set(VELTO_RELEASE_DATE \([0-9-]*\))$/\1/p' "$src/cmake/packaging.cmake")
    SOURCE_DATE_EPOCH=$(date -u -d "$release 12:00" +%s) || fail "no release date in cmake/packaging.cmake"
    echo "$why: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, from the release date $release"
  fi
fi
export SOURCE_DATE_EPOCH

# build_deb <dir>: the package in a build of its own: Release, prefix /usr, Debian's
# hardening flags, and no -Werror (VELTO_WERROR stays off, as for any packager).
# cpack gives the .deb's members the umask's modes, so it runs with Debian's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags maps the directory it runs in out of the debug information:
# run there, it is the checkout, as in the README's recipe.
flags() { (cd "$src" && dpkg-buildflags --get "$1"); }
cppflags=$(flags CPPFLAGS)
build_deb() {
  local dir=$1
  if ! CFLAGS="$(flags CFLAGS) $cppflags" CXXFLAGS="$(flags CXXFLAGS) $cppflags" LDFLAGS="$(flags LDFLAGS)" \
       cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
             -DCMAKE_INSTALL_BINDIR=games -DVELTO_TESTS=OFF -DVELTO_BENCH=OFF \
             -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$dir.log" 2>&1 ||
     ! cmake --build "$dir" -j "$(nproc)" >>"$dir.log" 2>&1 ||
     ! (cd "$dir" && umask 022 && cpack -G DEB) >>"$dir.log" 2>&1; then
    cat "$dir.log"
    fail "the package did not build in $dir"
  fi
  compgen -G "$dir/velto_${version}_*.deb" >/dev/null || fail "no velto_${version}_*.deb was made in $dir"
}

step "building the package twice, in $work/one and $work/other"
build_deb one
build_deb other
deb=$(echo one/velto_"$version"_*.deb)
deb2=$(echo other/velto_"$version"_*.deb)
dpkg-deb --info "$deb"
# Debian's own -Werror=format-security is one warning made an error on purpose;
# a bare -Werror would stop the build on any new compiler's new warning.
if grep -E -q -- '-Werror([" ]|$)' one/compile_commands.json; then
  grep -E -o -- '"command": "[^ ]+ .*-Werror([" ]|$)' one/compile_commands.json | head -n 1
  fail "the package build compiles with -Werror"
fi

step "comparing the two packages byte for byte"
if ! cmp "$deb" "$deb2"; then
  sha256sum "$deb" "$deb2"
  mkdir -p diff/one diff/other
  (cd diff/one && ar x "../../$deb") && (cd diff/other && ar x "../../$deb2")
  echo "the members of the two packages (ar tv):"
  diff <(ar tv "$deb") <(ar tv "$deb2") || true
  for member in diff/one/*; do
    name=${member#diff/one/}
    cmp -s "$member" "diff/other/$name" && continue
    echo "$name differs; its entries that differ (tar -tv):"
    diff <(tar --full-time -tvf "$member") <(tar --full-time -tvf "diff/other/$name") || true
    mkdir -p "diff/one/$name.d" "diff/other/$name.d"
    tar -xf "$member" -C "diff/one/$name.d" && tar -xf "diff/other/$name" -C "diff/other/$name.d"
    echo "the files of $name whose contents differ:"
    diff -rq "diff/one/$name.d" "diff/other/$name.d" || true
  done
  fail "two builds of one checkout in different directories made different packages"
fi
sha256sum "$deb"

step "lintian"
if ! lintian --fail-on error,warning --display-info "$deb" >lintian.txt 2>&1; then
  cat lintian.txt
  fail "lintian found errors or warnings"
fi
grep -v 'running with root privileges' lintian.txt || true

step "checking the files in the package"
dpkg-deb -x "$deb" root
exe=$(sed -n 's/^Exec=//p' root/usr/share/applications/velto.desktop)
[ "$exe" = /usr/games/velto ] || fail "the menu entry runs '$exe', not /usr/games/velto"
[ -x "root$exe" ] || fail "$exe is not an executable in the package"
# The game has to read the files it was packaged with, not the checkout's.
grep -a -q -F "$datadir/img/help.png" "root$exe" || fail "$exe does not read its pictures from $datadir/"
if grep -a -q -F "$src/assets" "root$exe"; then fail "$exe reads the checkout's assets"; fi
for asset in "$src"/assets/img/* "$src"/assets/wav/* "$src"/assets/mp3/*; do
  cmp "$asset" "root$datadir/${asset#"$src"/assets/}" || fail "$asset is not packaged as it is in the checkout"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=usr/share/icons/hicolor/${size}x${size}/apps/velto.png
  file "root/$icon" | grep -q "PNG image data, $size x $size," || fail "/$icon is not a $size x $size PNG"
done
docs=(LICENSE README.md copyright changelog.gz)
[ -f "$src/docs/CREDITS.md" ] && docs+=(CREDITS.md)
for doc in "${docs[@]}"; do
  [ -s "root/usr/share/doc/velto/$doc" ] || fail "/usr/share/doc/velto/$doc is missing"
done

step "validating the menu entry, the metainfo and the manual page"
desktop-file-validate root/usr/share/applications/velto.desktop || fail "desktop-file-validate"
metainfo=root/usr/share/metainfo/$app_id.metainfo.xml
[ -f "$metainfo" ] || fail "/usr/share/metainfo/$app_id.metainfo.xml is missing"
# What lintian runs, shown in full: infos pass, warnings and errors do not.
appstreamcli validate-tree --no-net root || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo does not name release $version"
MANWIDTH=80 man --warnings -l root/usr/share/man/man6/velto.6.gz >man.txt 2>man.warnings
if [ -s man.warnings ]; then cat man.warnings; fail "the manual page renders with warnings"; fi
grep -q "velto $version" man.txt || fail "the manual page does not show version $version"
grep -q "$datadir/img/" man.txt || fail "the manual page does not name $datadir/"

if [ $play = 0 ]; then
  echo "package: install, play and purge skipped: not a throwaway system; run with CI=true to include them" \
       "(as root: it installs velto on this machine and purges it)"
  # Everything above passed; the install part alone is reported as skipped.
  exit 77
fi

step "installing (CI=true)"
[ "$(id -u)" -eq 0 ] || fail "CI=true, but installing the package needs root"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup test installs it"
done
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
export DISPLAY=:$(head -n 1 display)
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
