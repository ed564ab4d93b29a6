#!/bin/sh
# scripts/setup on a system without dpkg and apt-get: it installs nothing, goes
# on when the portable build needs are there, and otherwise names what is
# missing in portable terms and stops with status 1.
# Usage: without_apt.sh <source dir>
set -u
src="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
profile=build

# bin/: every command on PATH but dpkg*, apt* and the names given.
make_path() {
  dir="$work/bin-$1"; shift
  mkdir -p "$dir"
  old_ifs=$IFS; IFS=:
  for d in $PATH; do
    IFS=$old_ifs
    [ -d "$d" ] || continue
    for f in "$d"/*; do
      [ -e "$f" ] || continue
      name=${f##*/}
      case "$name" in dpkg*|apt*) continue ;; esac
      for hidden in "$@"; do [ "$name" = "$hidden" ] && continue 2; done
      [ -e "$dir/$name" ] || ln -s "$f" "$dir/$name"
    done
  done
  IFS=$old_ifs
  echo "$dir"
}

# check <name> <expected status> <PATH> <env...> -- then greps: +TEXT must appear, -TEXT must not.
check() {
  name=$1 want=$2 path=$3; shift 3
  envs=""
  while [ "$1" != -- ]; do envs="$envs $1"; shift; done
  shift
  # shellcheck disable=SC2086
  env PATH="$path" $envs "$src/scripts/setup" "$profile" >"$work/out" 2>&1
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: status $got, expected $want"; cat "$work/out"; failures=$((failures + 1)); return
  fi
  bad=0
  for pattern in "$@"; do
    case "$pattern" in
      +*) grep -qF -- "${pattern#+}" "$work/out" || { echo "FAIL $name: no '${pattern#+}' in:"; bad=1; } ;;
      -*) ! grep -qF -- "${pattern#-}" "$work/out" || { echo "FAIL $name: '${pattern#-}' in:"; bad=1; } ;;
    esac
  done
  if [ "$bad" -ne 0 ]; then cat "$work/out"; failures=$((failures + 1)); else echo "ok   $name (status $got)"; fi
}

plain=$(make_path plain)
no_cmake=$(make_path no-cmake cmake)
no_xdotool=$(make_path no-xdotool xdotool)
[ -x "$plain/dpkg-query" ] || [ -x "$plain/apt-get" ] && { echo "FAIL: dpkg or apt-get still on the test PATH"; exit 1; }
mkdir "$work/no-modules"

check "everything present" 0 "$plain" -- "+the build goes on" "+sdl SDL_image SDL_mixer" "-Installing Debian packages"
check "no SDL modules" 1 "$plain" PKG_CONFIG_LIBDIR="$work/no-modules" PKG_CONFIG_PATH= -- \
  "+the pkg-config module sdl" "+the pkg-config module SDL_image" "+the pkg-config module SDL_mixer" \
  "-libsdl" "-the build goes on"
check "no compiler" 1 "$plain" CXX="$work/no-such-compiler" -- "+a C++20 compiler" "-CMake 3.25" "-pkg-config module"
check "no cmake" 1 "$no_cmake" -- "+CMake 3.25 or later" "-C++20 compiler" "-pkg-config module"
# The tests need commands besides the build's.
profile=test
check "tests, everything present" 0 "$plain" -- "+the build goes on" "+the commands Xvfb xdotool strace"
check "tests, no xdotool" 1 "$no_xdotool" -- "+the command xdotool" "-the command Xvfb" "-CMake 3.25"

[ "$failures" -eq 0 ] || exit 1
