#!/bin/sh
# Sets up, builds and runs every test: the plain build's tests, then the
# sanitizer gates (scripts/sanitize.sh --gate: ThreadSanitizer and
# AddressSanitizer + UBSan builds of the base runtime's and a few more
# folders' tests), where any report fails the run. The gates are
# built at the lowest priority while the plain tests run, on the processors
# that waiting tests leave idle. Arguments go to the plain run's ctest;
# KIV_GATES=0 leaves the gates out.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${KIV_BUILD_DIR:-$top/build}
gates=
[ "${KIV_GATES:-1}" = 0 ] || gates="thread address"
logs=$build/gate-logs
rm -rf "$logs"
mkdir -p "$logs"
for g in $gates; do
  nice -n 19 "$top/scripts/sanitize.sh" $g --gate --build-only >"$logs/$g.build" 2>&1 &
  echo $! >"$logs/$g.pid"
done
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@") || status=$?
for g in $gates; do
  if ! wait "$(cat "$logs/$g.pid")"; then
    echo "==== the $g sanitizer gate's build failed:"
    tail -n 50 "$logs/$g.build"
    status=1
    continue
  fi
  echo "==== the $g sanitizer gate"
  "$top/scripts/sanitize.sh" $g --gate --run-only || status=1
done
exit $status
