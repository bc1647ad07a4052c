#!/bin/sh
# usage: scripts/test.sh [ctest argument...]   (-h, --help: this text)
#
# Sets up, builds and runs every test: the plain build's tests and the
# sanitizer gates (scripts/sanitize.sh --gate: AddressSanitizer + UBSan and
# ThreadSanitizer builds of the unit tests of the base runtime, the tools
# and the folders whose code starts threads; docs/testing.md), where any
# report fails the run.
#
# Each gate's tree is built at the lowest priority while the plain tests
# run, on the processors that waiting tests leave idle, and at the script's
# own priority once they have ended. The gates' tests
# run after the plain ones, one gate after the other, the AddressSanitizer
# gate's as many at once as there are processors, the ThreadSanitizer
# gate's half as many: the run never starts more tests at once than the
# machine's cores carry, so no test's wait bound meets another run's load.
# The gates' output follows the plain run's, and each phase's wall and CPU
# time (user and system, seconds) ends the output, then what entering the
# machine's kernel costs (bench_kernelcost: a system call, a page fault, a
# process start, each against the same work without the kernel), which the
# run's system share depends on as much as on the tests.
#
# Arguments go to the plain run's ctest; KIV_GATES=0 leaves the gates out.
# KIV_COSTS_DIR=DIR (scripts/testcosts.sh) keeps each test's wall, user and
# system time in DIR/<tree>.txt and the phases' in DIR/phases.txt.
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$top/build}
logs=$build/gate-logs
costs=${KIV_COSTS_DIR:-$logs}

# timed PHASE COMMAND...: runs COMMAND and notes its wall, user and system
# time under PHASE in $costs/phases.txt (GNU time counts the processes
# COMMAND waited for, which is every test's, its hosts' included).
timed() {
  phase=$1
  shift
  /usr/bin/time -q -a -o "$costs/phases.txt" -f "$phase %e %U %S" "$@"
}

t0=$(date +%s)
mkdir -p "$build"
rm -rf "$logs"
mkdir -p "$logs" "$costs"
rm -f "$costs/phases.txt"
timed setup "$top/scripts/setup.sh"
timed build "$top/scripts/build.sh"
# On fewer than 4 processors the scripts' wait bounds stretch twice (the
# heavy scenarios alone keep more than one busy).
[ "$(nproc)" -ge 4 ] || export KIV_WAIT_SCALE=$((${KIV_WAIT_SCALE:-1} * 2))
# The AddressSanitizer tree is the smaller: its tests run first.
gates=
[ "${KIV_GATES:-1}" = 0 ] || gates="address thread"
pids=
for g in $gates; do
  (
    if timed "$g-build" nice -n 19 "$top/scripts/sanitize.sh" $g --gate --build-only >"$logs/$g.build" 2>&1; then
      echo 0 >"$logs/$g.built"
    else
      echo 1 >"$logs/$g.built"
    fi
  ) &
  pids="$pids $!"
done
status=0
timed plain-tests env "KIV_TEST_COSTS=${KIV_COSTS_DIR:+$costs/plain.txt}" \
  sh -c 'cd "$1" && shift && exec ctest --output-on-failure -j "$(nproc)" "$@"' sh "$build" "$@" || status=$?
# The gates' builds ran at the lowest priority only to leave the plain tests
# their processors. Still at it now, they would wait behind any other work
# on the machine (8 busy processes there starve a nice-19 build to a few
# percent of a processor): what is left of them goes on at this script's
# priority.
if [ -n "$pids" ] && ! "$top/scripts/renicetree.sh" "$(nice)" $pids; then
  echo "==== the gates' builds could not be given back this script's priority (renice)"
fi
set -- $pids
for g in $gates; do
  wait "$1" || true
  shift
  if [ "$(cat "$logs/$g.built" 2>/dev/null)" != 0 ]; then
    echo "==== the $g sanitizer gate's build failed:"
    tail -n 50 "$logs/$g.build"
    status=1
    continue
  fi
  rc=0
  # The ThreadSanitizer gate's tests are instrumented pipelines that keep a
  # processor busy for their whole wall (docs/testcosts.md), each with
  # threads of its own: half as many at once as there are processors (at
  # least two), so that their real-time waits are met; seen on 8: nine
  # encoder-recorder shards at once fell short of a stream's datagrams.
  jobs=$(nproc)
  if [ $g = thread ]; then
    jobs=$((jobs / 2))
    [ "$jobs" -ge 2 ] || jobs=2
  fi
  timed "$g-tests" env "KIV_TEST_COSTS=${KIV_COSTS_DIR:+$costs/$g.txt}" KIV_SANITIZE_JOBS=$jobs \
    "$top/scripts/sanitize.sh" $g --gate --run-only >"$logs/$g.run" 2>&1 || rc=$?
  if [ $rc = 0 ]; then
    echo "==== the $g sanitizer gate passed:"
    grep -E "tests passed|Total Test time" "$logs/$g.run" || true
  else
    echo "==== the $g sanitizer gate failed:"
    cat "$logs/$g.run"
    status=1
  fi
done
# Each phase's wall, user and system seconds; the gates' builds ran beside
# the plain tests, so the sum of the walls is more than the run's.
awk '{ printf "==== %-14s %7.0f s wall %7.0f s user %7.0f s system\n", $1, $2, $3, $4
       u += $3; s += $4 }
     END { printf "==== %-14s %7.0f s wall %7.0f s user %7.0f s system (%.0f CPU-minutes)\n", "all", wall, u, s, (u + s) / 60 }' \
  wall=$(($(date +%s) - t0)) "$costs/phases.txt"
kernel=$("$build/bench/kernelcost/bench_kernelcost" 5 2>&1 | sed -n 's/^summary: //p') || kernel=
if [ -n "$kernel" ]; then
  echo "==== kernel: $kernel"
  echo "$kernel" >"$costs/kernel.txt"
fi
exit $status
