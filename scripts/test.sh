#!/bin/sh
# Sets up, builds and runs every test: the plain build's tests and the
# sanitizer gates (scripts/sanitize.sh --gate: ThreadSanitizer and
# AddressSanitizer + UBSan builds of the unit tests of the base runtime, the
# tools and the folders whose code starts threads; docs/testing.md), where
# any report fails the run. Each gate is built at the
# lowest priority while the plain tests run, on the processors that waiting
# tests leave idle, and then runs its tests beside them, three quarters as
# many at once as there are processors (at least three: they mostly wait);
# their output follows the plain run's, and each phase's time ends the
# output. Arguments go to the plain run's ctest; KIV_GATES=0 leaves the gates
# out.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
t0=$(date +%s)
"$top/scripts/build.sh"
t1=$(date +%s)
build=${KIV_BUILD_DIR:-$top/build}
# On fewer than 4 processors the scripts' wait bounds stretch twice (the
# heavy scenarios alone keep more than one busy).
[ "$(nproc)" -ge 4 ] || export KIV_WAIT_SCALE=$((${KIV_WAIT_SCALE:-1} * 2))
gates=
[ "${KIV_GATES:-1}" = 0 ] || gates="thread address"
jobs=$(($(nproc) * 3 / 4))
[ "$jobs" -ge 3 ] || jobs=3
logs=$build/gate-logs
rm -rf "$logs"
mkdir -p "$logs"
pids=
for g in $gates; do
  (
    g0=$(date +%s)
    if nice -n 19 "$top/scripts/sanitize.sh" $g --gate --build-only >"$logs/$g.build" 2>&1; then
      g1=$(date +%s)
      rc=0
      KIV_SANITIZE_JOBS=$jobs "$top/scripts/sanitize.sh" $g --gate --run-only >"$logs/$g.run" 2>&1 || rc=$?
      echo "$((g1 - g0)) s build, $(($(date +%s) - g1)) s tests" >"$logs/$g.time"
      echo $rc >"$logs/$g.status"
    else
      echo build >"$logs/$g.status"
    fi
  ) &
  pids="$pids $!"
done
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
t2=$(date +%s)
for p in $pids; do
  wait "$p" || true
done
for g in $gates; do
  case "$(cat "$logs/$g.status" 2>/dev/null)" in
  0)
    echo "==== the $g sanitizer gate passed:"
    grep -E "tests passed|Total Test time" "$logs/$g.run" || true
    ;;
  build)
    echo "==== the $g sanitizer gate's build failed:"
    tail -n 50 "$logs/$g.build"
    status=1
    ;;
  *)
    echo "==== the $g sanitizer gate failed:"
    cat "$logs/$g.run"
    status=1
    ;;
  esac
done
echo "==== wall time: $((t1 - t0)) s build, $((t2 - t1)) s plain tests, $(($(date +%s) - t0)) s in all"
for g in $gates; do
  [ ! -f "$logs/$g.time" ] || echo "==== the $g sanitizer gate: $(cat "$logs/$g.time")"
done
exit $status
