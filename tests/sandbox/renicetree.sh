#!/bin/bash
# scripts/renicetree.sh, which gives the gates' builds back the test run's
# priority once the plain tests have ended: every process of a tree started
# at nice 19 gets the new value and what the tree starts later inherits it;
# a process outside the tree keeps its own; an owner without the right to
# lower a nice value gets status 1, not a silent success; bad arguments 2.
set -u
source "$(dirname "$0")/common.sh"
renicetree=${KIV_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}/scripts/renicetree.sh
work=$(mktemp -d /tmp/kivtest-renice.XXXXXX)
chmod 755 "$work"
started=()
cleanup() {
  local p
  for p in "${started[@]}"; do pkill -P "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
  wait "${started[@]}" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

nices() { ps -o ni= -p "$1" | tr -d ' '; }
children() { pgrep -P "$1" | tr '\n' ' '; }
has_children() { [ "$(pgrep -c -P "$1")" -ge 2 ]; }

# tree [AS...]: a shell at nice 19 with two children, which starts a third
# once a line arrives on $work/go.N and then names it in $work/go.N.late
# (written aside and renamed: a shell that barely gets the processor may
# stop between creating a file and writing it); prints nothing, sets $root.
fifo=0
tree() {
  fifo=$((fifo + 1))
  mkfifo -m 666 "$work/go.$fifo"
  nice -n 19 "$@" bash -c 'sleep 300 & sleep 300 & read -r _ <"$1"; sleep 300 & echo $! >"$1.new"; mv "$1.new" "$1.late"; wait' \
    sh "$work/go.$fifo" &
  root=$!
  started+=("$root")
  poll has_children "$root" || fail "the tree's children did not start"
}

tree
nice -n 19 sleep 300 &
outside=$!
started+=("$outside")
"$renicetree" 5 "$root"
check "status 0 once every process has the value ($?)" [ $? = 0 ]
for p in $root $(children "$root"); do
  check "process $p of the tree has 5 ($(nices "$p"))" [ "$(nices "$p")" = 5 ]
done
echo go >"$work/go.$fifo"
wait_file "$work/go.$fifo.late" 300 || fail "the late child did not start"
late=$(cat "$work/go.$fifo.late")
check "a child started afterwards inherits 5 ($(nices "$late"))" [ "$(nices "$late")" = 5 ]
check "a process outside the tree keeps 19 ($(nices "$outside"))" [ "$(nices "$outside")" = 19 ]

# Lowering a nice value takes root: the same for an owner without it. That
# user runs a copy in $work, as the checkout may sit in a folder only root
# may enter (install sets the mode whatever the umask).
install -m 755 "$renicetree" "$work/renicetree.sh" || fail "cannot copy $renicetree"
tree setpriv --reuid=65534 --regid=65534 --clear-groups
setpriv --reuid=65534 --regid=65534 --clear-groups "$work/renicetree.sh" 5 "$root"
check "status 1 when the value cannot be set ($?)" [ $? = 1 ]
check "the tree keeps 19 then ($(nices "$root"))" [ "$(nices "$root")" = 19 ]
# The value a tree already has is no failure, whoever asks.
setpriv --reuid=65534 --regid=65534 --clear-groups "$work/renicetree.sh" 19 "$root"
check "status 0 when the value is already there ($?)" [ $? = 0 ]

# A process that has ended does not count.
gone=$(sh -c 'echo $$')
"$renicetree" 5 "$gone"
check "status 0 for a process that has ended ($?)" [ $? = 0 ]

for args in "" "x 1" "- 1" "1- 1" "5 abc" "5 1 -2"; do
  # shellcheck disable=SC2086 # the row's words are the arguments
  "$renicetree" $args 2>/dev/null
  check "status 2 for arguments '$args' ($?)" [ $? = 2 ]
done
finish
