#!/bin/sh
# The packager's plain configure (no VELTO_TESTS, no VELTO_BENCH) on a system
# without GoogleTest or Google Benchmark goes on without the tests and the
# benchmarks, one line each saying so; asking for either with ON there stops
# with a line that names what is missing; with everything installed the plain
# configure keeps the tests. CMake is told to find neither library, whatever
# the machine has. Configuring only: nothing is compiled.
# Usage: plain_configure.sh <source dir>
set -u
src="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/velto-configure.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
failures=0 runs=0
without="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"

# check NAME WANTED-STATUS 'CMAKE ARGS' TEXT...: configures in $dir; +TEXT must be
# printed once, -TEXT never.
check() {
  name=$1 want=$2 args=$3; shift 3
  runs=$((runs + 1)) dir="$work/$runs"
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$dir" $args >"$dir.out" 2>&1
  got=$?
  bad=""
  if [ "$want" -eq 0 ] && [ "$got" -ne 0 ] || [ "$want" -ne 0 ] && [ "$got" -eq 0 ]; then
    bad="status $got"
  fi
  for pattern in "$@"; do
    count=$(grep -cF -- "${pattern#?}" "$dir.out")
    case "$pattern" in
      +*) [ "$count" -eq 1 ] || bad="$bad; '${pattern#+}' printed $count times, not once" ;;
      -*) [ "$count" -eq 0 ] || bad="$bad; '${pattern#-}' printed" ;;
    esac
  done
  if [ -n "$bad" ]; then
    echo "FAIL $name: ${bad#; }"; cat "$dir.out"; failures=$((failures + 1))
  else
    echo "ok   $name (status $got)"
  fi
}
# tests_registered DIR: how many tests ctest finds in a configured tree.
tests_registered() {
  ctest --test-dir "$1" -N 2>/dev/null | sed -n 's/^Total Tests: *//p'
}

check "plain, without the libraries" 0 "$without" \
  "+velto: building without the tests (not installed: GoogleTest (libgtest-dev);" \
  "+velto: building without the benchmarks (not installed: Google Benchmark (libbenchmark-dev);" \
  "-Could NOT find"
n=$(tests_registered "$dir")
[ "${n:-0}" -eq 0 ] || { echo "FAIL the plain configure without GoogleTest registers $n tests"; failures=$((failures + 1)); }

check "tests asked for, without GoogleTest" 1 "$without -DVELTO_TESTS=ON -DVELTO_BENCH=OFF" \
  "+VELTO_TESTS is ON, but the tests need" "+(libgtest-dev)" \
  "-building without"
check "benchmarks asked for, without Google Benchmark" 1 "$without -DVELTO_TESTS=OFF -DVELTO_BENCH=ON" \
  "+VELTO_BENCH is ON, but the benchmarks need" "+(libbenchmark-dev)" \
  "-building without"

check "plain, with everything" 0 "" "-building without"
n=$(tests_registered "$dir")
[ "${n:-0}" -gt 0 ] || { echo "FAIL the plain configure with everything installed registers no test"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ]
