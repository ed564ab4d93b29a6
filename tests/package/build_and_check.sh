#!/bin/bash
# The Debian package as a player gets it, checked without installing it: built
# twice from the checkout, in two Release builds of its own in different
# directories, with SOURCE_DATE_EPOCH from the commit, and the two .debs compared
# byte for byte; checked by lintian; its menu entry, metainfo, manual page,
# icons, data and documents checked in the unpacked package. On a Debian system
# it passes or fails, in CI or not; it never skips. The .deb is left in OUT_DIR
# for package.install_play_remove.
# Usage: build_and_check.sh <source dir> <version> <out dir>
#        build_and_check.sh --where   (prints "debian" on a Debian system, else "elsewhere")
set -euo pipefail

# A Debian system has dpkg-query and apt-get, as for scripts/setup. Only there does
# dpkg-shlibdeps find the package of each library the game links, which gives the
# .deb its dependencies; elsewhere the package would depend on nothing.
if [ "${1:-}" = --where ]; then
  if command -v dpkg-query >/dev/null && command -v apt-get >/dev/null; then echo debian; else echo elsewhere; fi
  exit 0
fi
tools="cmake cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian desktop-file-validate appstreamcli man file ar"

src=$(cd "$1" && pwd -P) version=$2 out=$3
datadir=/usr/share/velto
app_id=org.example.velto

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

for tool in $tools; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/setup test installs it"
done
rm -rf "$out"
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/velto-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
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
for doc in LICENSE README.md CREDITS.md copyright changelog.gz; do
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

cp "$deb" "$out/"
echo "the package passed every check without installing; it is $out/${deb#one/}"
