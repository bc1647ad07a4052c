#!/bin/bash
# The lite encoder starts its switch listeners (ports 4321 and 4322) only
# after its settings are loaded: while the parameter file's lock is held
# elsewhere, the program waits for it in its load with every other thread
# idle and no listener bound; once the lock is let go, the listeners bind.
# Runs inside a sandboxed host of the lite encoder's board (SANDBOX).
# Argument: encoderlite.
prog=$1
source "$(dirname "$0")/../sandbox/common.sh"
param=/usr/local/etc/param.xml

# The UDP ports bound in this host, in hexadecimal as /proc shows them.
bound() { awk 'NR > 1 { split($2, a, ":"); print a[2] }' /proc/net/udp; }
listening() { bound | grep -qx "$1"; }
both_listening() { listening 10E1 && listening 10E2; }
# The program waits for the file's lock (its main thread blocked in the
# kernel's file-lock wait) and every other thread of it sleeps: whatever it
# started before the load has run.
waits_for_load() {
  local t state
  grep -q "lock_inode_wait" /proc/"$1"/wchan || return 1
  for t in /proc/"$1"/task/*; do
    [ "${t##*/}" = "$1" ] && continue
    state=$(sed 's/.*) //' "$t/stat" | cut -d' ' -f1)
    [ "$state" = S ] || return 1
  done
}

[ ! -e "$param" ] || fail "the host starts with a parameter file"
printf '<CONFIGURATION><CHANNEL_1/></CONFIGURATION>\n' >"$param"
exec 9<>"$param"
flock -x 9 || fail "lock the parameter file"
"$prog" -t corvel >/dev/null 2>&1 9>&- &
pid=$!
if poll waits_for_load $pid; then
  check "no switch listener before the load" '! listening 10E1 && ! listening 10E2'
else
  fail "the program never waited for the parameter file (ports: $(bound | tr '\n' ' '))"
fi
flock -u 9
exec 9>&-
check "the switch listeners after the load" poll both_listening
kill -TERM $pid
wait $pid
check "exit status 0 after SIGTERM ($?)" [ $? = 0 ]
finish
