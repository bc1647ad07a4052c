# shellcheck shell=bash
# Shared by the sandbox tests: the launcher's path and a failure tally.

# sleep as a shell builtin (Debian's bash-builtins): the polls below would
# otherwise start a process every tenth of a second, and starting processes
# is most of what a waiting test costs.
[ -f /usr/lib/bash/sleep ] && enable -f /usr/lib/bash/sleep sleep
kivhost=${KIV_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/scripts/kivhost
failures=0

# Every wait bound of the scripts is its base bound times KIV_WAIT_SCALE, a
# whole number from 1 to 1000 (default 1), which scripts/sanitize.sh raises
# for the instrumented builds and scripts/test.sh on a machine of few
# processors; the C++ tests take the same factor (tests/support/waitfor.h).
# A bound only decides how long a check that fails takes to say so.
wait_scale=${KIV_WAIT_SCALE:-1}
if [[ ! $wait_scale =~ ^[1-9][0-9]{0,3}$ ]] || [ "$wait_scale" -gt 1000 ]; then
  echo "KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '$wait_scale'" >&2
  exit 2
fi

# The program under test, which a script that starts it in the background
# names: watch_program PID FILE... (the files it writes, its output and its
# log). From then on the pause of every poll (sleep, below) first makes
# sure it still runs; once it has ended, the script ends at once with a
# failure and the last 20 lines of each FILE, instead of waiting out the
# bounds of every wait left. Before the script ends the program itself
# (a signal that stops it), unwatch_program.
watched_pid= watched_by= watched_files=()
watch_program() {
  watched_pid=$1 watched_by=$BASHPID
  shift
  watched_files=("$@")
}
unwatch_program() { watched_pid=; }

# sleep: the pause between two tries of a poll, after the check above. (A
# function runs before a builtin of the same name: `command` skips it.)
sleep() {
  [ -z "$watched_pid" ] || kill -0 "$watched_pid" 2>/dev/null || program_ended
  command sleep "$@"
}

# program_ended: the failure of a watched program that ended. Its exit
# status is known to the shell that started it, which reports it: as a step
# with the files' lines as notes inside an appliance host (which then ends),
# else as a check, the lines on stderr, and the script's end. A subshell
# (a command substitution) only stops waiting: its shell reports next.
program_ended() {
  local pid=$watched_pid rc f line
  watched_pid=
  [ "$BASHPID" = "$watched_by" ] || exit 1
  wait "$pid" && rc=0 || rc=$?
  local what="the program under test (pid $pid) ended with status $rc while the test waited; its last lines:"
  if [ -n "${KIV_HOST_RUN:-}" ] && [ -n "${results:-}" ]; then
    result "FAIL $what"
    for f in "${watched_files[@]}"; do
      result "note == $f"
      while IFS= read -r line; do result "note $line"; done < <(tail -20 "$f" 2>&1)
    done
    exit 1
  fi
  fail "$what"
  for f in "${watched_files[@]}"; do echo "== $f"; tail -20 "$f"; done >&2
  finish
}

# polls N: the rounds of a poll bounded by N rounds on a quick machine, N
# times the wait scale (for _ in $(polls 300); do ...; sleep 0.1; done).
polls() { seq $(($1 * wait_scale)); }

# poll_within TENTHS COMMAND...: until COMMAND succeeds, trying every tenth
# of a second for at most TENTHS tenths times the wait scale.
poll_within() {
  local tenths=$1
  shift
  for _ in $(polls "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# poll COMMAND...: the same within 30 s times the wait scale.
poll() { poll_within 300 "$@"; }

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run_check COMMAND [ARG...] | run_check 'EXPRESSION': runs exactly one
# command, or, given a single argument, evaluates it as one shell expression,
# so that a compound condition is written as one quoted argument:
#   check "x" '[ -n "$a" ] && [ "$a" != "$b" ]'
# (unquoted, `check "x" [ ... ] && b` would run b outside the check). No
# command at all is a failure, never a pass.
run_check() {
  if [ $# = 0 ]; then
    echo "check without a command" >&2
    return 2
  fi
  if [ $# = 1 ]; then
    eval "$1"
  else
    "$@"
  fi
}

# check "what" COMMAND... | check "what" 'EXPRESSION': records a failure
# when it fails.
check() {
  local what=$1
  shift
  run_check "$@" || fail "$what"
}

# step "what" COMMAND... | step "what" 'EXPRESSION': the same inside an
# appliance host, whose checks are read by the test once the host has ended:
# "ok what" or "FAIL what" through `result` (tests/sandbox/appliance.sh,
# which appends to its host's result file).
step() {
  local what=$1
  shift
  if run_check "$@"; then result "ok $what"; else result "FAIL $what"; fi
}

# show_tails N FILE...: after a failed check, the last N lines of each of
# these files of $work, to stderr, to say what the test and its hosts did.
show_tails() {
  local n=$1 f
  shift
  [ "$failures" != 0 ] || return 0
  for f in "$@"; do echo "== $f"; tail -"$n" "$work/$f"; done >&2
}

finish() {
  [ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo PASS
  exit 0
}

# two_host_work NAME BRIDGE-PREFIX: a fresh work folder $work (exported, under
# /tmp) and a bridge name $bridge unique to this run. On exit the hosts are
# told to end ("$work/done" appears), the script's background jobs are
# killed and waited for, and the bridge and the folder are removed. Inside
# a host an appliance scenario started (tests/sandbox/appliance.sh), the
# test's own $work stays.
two_host_work() {
  [ -z "${KIV_HOST_RUN:-}" ] || return 0
  export work
  work=$(mktemp -d "/tmp/kivtest-$1.XXXXXX")
  bridge=$2$$
  trap two_host_cleanup EXIT
}

# Every step runs, also in a script with `set -e`.
two_host_cleanup() {
  touch "$work/done"
  local job
  for job in $(jobs -p); do
    # A job started as `in_host ... &` is a subshell around the host's
    # launcher: the launcher ends its host on TERM, the subshell alone
    # would leave it polling for a "done" that is about to be removed.
    pkill -TERM -P "$job" 2>/dev/null || true
    kill "$job" 2>/dev/null || true
  done
  wait || true
  "$kivhost" --remove-bridge "$bridge" || true
  [ -n "${KIV_KEEP_WORK:-}" ] || rm -rf "$work"
}

# wait_file FILE [TENTHS]: until FILE exists, polling for at most TENTHS
# tenths of a second (default 600) times the wait scale.
wait_file() {
  for _ in $(polls "${2:-600}"); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# own_crash COMMAND...: runs a program the test will crash with its own
# signal (a watchdog check), so that a sanitizer build does not take that
# signal for a fault of the program and report it.
own_crash() {
  TSAN_OPTIONS="${TSAN_OPTIONS:-} handle_segv=0" ASAN_OPTIONS="${ASAN_OPTIONS:-}:handle_segv=0" "$@"
}

# wait_for FILE PATTERN [N] [TENTHS]: until N lines (default 1) of FILE match
# PATTERN, polling for at most TENTHS tenths of a second (default 300)
# times the wait scale.
wait_for() {
  local n
  for _ in $(polls "${4:-300}"); do
    n=$(grep -c -- "$2" "$1" 2>/dev/null)
    [ "${n:-0}" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}

# The board's frame codes and LED writes.
source "$(dirname "${BASH_SOURCE[0]}")/board.sh"
