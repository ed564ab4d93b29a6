#!/bin/sh
# scripts/setup while another package manager holds dpkg's lock: it names the
# lock and the process that holds it, runs no apt-get while the lock is held,
# and installs once the lock is released. The machine's own locks are never
# touched: in a mount namespace of its own, each of apt's lock files is covered
# by a file of the test's, which a flock process holds; dpkg-query and apt-get
# are stand-ins that say nothing is installed and record each call, with
# whether the lock was free at that moment. Needs root (for the namespace).
# Usage: held_lock.sh <source dir>
set -u
src="$1"
if [ "${2:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1 || ! command -v flock >/dev/null 2>&1; then
    echo "SKIP: setup.held_lock needs root, unshare and flock, to cover apt's locks in a mount namespace of its own"
    exit 77
  fi
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "SKIP: setup.held_lock cannot make a private mount namespace here (in a chroot whose root is no mount point?)"
    exit 77
  fi
  exec unshare --mount --propagation private "$0" "$src" --inside
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velto-lock.XXXXXX")
holder="" setup=""
cleanup() {
  [ -n "$setup" ] && kill "$setup" 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  exec 7>&-
  wait
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*"; [ -f "$work/out" ] && { echo "scripts/setup printed:"; cat "$work/out"; }; exit 1; }

lock=/var/lib/dpkg/lock-frontend
[ -e "$lock" ] || { echo "SKIP: this system has no $lock to cover"; exit 77; }
n=0
for path in $lock /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
  [ -e "$path" ] || continue
  n=$((n + 1))
  : >"$work/lock$n"
  mount --bind "$work/lock$n" "$path" || fail "could not cover $path"
done

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
if flock -n $lock true; then state=free; else state=held; fi
echo "apt-get \$* (lock \$state)" >>"$work/calls"
EOF
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
: >"$work/calls"

# wait_for SECONDS COMMAND...: until COMMAND succeeds; fails after SECONDS.
wait_for() {
  limit=$1; shift
  waited=0
  until "$@"; do
    [ "$waited" -lt "$limit" ] || return 1
    sleep 1; waited=$((waited + 1))
  done
}
lock_held() { ! flock -n "$lock" true; }
waiting_said() { grep -qF "Waiting for another package manager to finish ($lock held by flock (process $holder))" "$work/out"; }
setup_ended() { ! kill -0 "$setup" 2>/dev/null; }

# The holder keeps the lock until its standard input, a fifo that this script
# holds open for writing, reaches its end.
mkfifo "$work/fifo"
exec 7<>"$work/fifo"
flock "$lock" cat <"$work/fifo" >/dev/null 7>&- &
holder=$!
wait_for 60 lock_held || fail "the stand-in package manager could not take $lock"

PATH="$work/bin:$PATH" "$src/scripts/setup" build >"$work/out" 2>&1 </dev/null 7>&- &
setup=$!
wait_for 300 sh -c 'grep -q "Waiting for another" "$0" || ! kill -0 "$1" 2>/dev/null' "$work/out" "$setup" ||
  fail "scripts/setup said nothing of the held lock within 300 s"
waiting_said || fail "scripts/setup did not name $lock and the process holding it (flock, $holder)"
setup_ended && fail "scripts/setup ended while the lock was still held"
if [ -s "$work/calls" ]; then
  cat "$work/calls"
  fail "scripts/setup ran apt-get while the lock was held"
fi
echo "ok   named the held lock and waited: $(grep -F 'Waiting for' "$work/out")"

exec 7>&-
wait "$holder"
holder=""
wait_for 300 setup_ended || fail "scripts/setup still waits 300 s after the lock was released"
wait "$setup"
status=$?
setup=""
[ "$status" -eq 0 ] || fail "scripts/setup ended with status $status after the lock was released"
grep -q '^apt-get update .*(lock free)$' "$work/calls" && grep -q '^apt-get .*install .*(lock free)$' "$work/calls" ||
  { cat "$work/calls"; fail "scripts/setup did not update and install with the lock free"; }
if grep -q '(lock held)$' "$work/calls"; then
  cat "$work/calls"
  fail "scripts/setup ran apt-get while the lock was held"
fi
echo "ok   went on once the lock was released: $(tr '\n' ';' <"$work/calls")"
