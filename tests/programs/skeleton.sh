#!/bin/bash
# The base runtime as one process inside a sandboxed host: options, the
# single-instance lock, "KIV_ETH_SELECT", the parameter file recreated at its
# real path, the local event port, and shut-down by SIGTERM.
set -u
prog=$KIV_BUILD_DIR/tests/programs/kivskeleton
source "$(dirname "$0")/../sandbox/appliance.sh"

# Never run outside a private host: it writes /usr/local/etc and /var/run.
[ "$(stat -f -c %T /usr/local/etc)" = tmpfs ] || { echo "not inside a sandboxed host" >&2; exit 1; }

"$prog" -h | grep -q usage || fail "-h prints the usage"
"$prog" -h >/dev/null; [ $? = 0 ] || fail "-h exits 0"
"$prog" -x >/dev/null 2>&1; [ $? = 1 ] || fail "unknown option exits 1"

out=$(mktemp)
KIV_ETH_SELECT=lo "$prog" >"$out" 2>&1 &
pid=$!
watch_program $pid "$out"
for _ in $(polls 100); do grep -q started "$out" && break; sleep 0.1; done
grep -q started "$out" || fail "program did not start"

[ "$(grep -c '<PARAM ' /usr/local/etc/param.xml)" = 165 ] || fail "parameter file not recreated with 165 rows"
[ "$(cat /var/run/kiv.pid)" = "$pid" ] || fail "pid file does not hold the pid"

second=$("$prog" 2>&1); rc=$?
[ $rc = 1 ] && [ "$second" = "process allready started" ] || fail "second instance: rc=$rc '$second'"
[ "$(cat /var/run/kiv.pid)" = "$pid" ] || fail "second instance changed the pid file"

[ "$(ask eth)" = lo ] || fail "KIV_ETH_SELECT not applied"
[ "$(ask 'get work_mode')" = "work_mode=idle" ] || fail "default not loaded"
sed -i 's|<PARAM NAME="work_mode" TYPE="string">idle</PARAM>|<PARAM NAME="work_mode" TYPE="string">record</PARAM>|' \
  /usr/local/etc/param.xml
[ "$(ask 'get work_mode')" = "work_mode=idle" ] || fail "value changed without reload"
[ "$(ask 'reload work_mode')" = "work_mode=record" ] || fail "reload did not read the file"

unwatch_program
kill -TERM $pid
for _ in $(polls 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid; rc=$?
[ $rc = 0 ] || fail "SIGTERM: exit $rc"
grep -q "the Process Run Over." "$out" || fail "no shut-down line"
rm -f "$out"

# A lock file that cannot be opened stops the start.
rm -f /var/run/kiv.pid && mkdir /var/run/kiv.pid
msg=$("$prog" 2>&1 >/dev/null); rc=$?
rmdir /var/run/kiv.pid
[ $rc = 1 ] && [ "${msg#open pid file failed: }" != "$msg" ] || fail "unopenable lock file: rc=$rc '$msg'"

finish
