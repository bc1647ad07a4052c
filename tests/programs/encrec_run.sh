#!/bin/bash
# encrec in one appliance host: the options and usage, the single-instance
# lock, start-up (port notices, the parameter file recreated with its
# defaults), the output picture, SIGTERM ending it in order, and the
# watchdog of -D starting a new worker after a crash.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
prog=$KIV_BUILD_DIR/pelvar/encrec
simctl=$KIV_BUILD_DIR/platform/simctl/simctl
helper=$KIV_SOURCE_DIR/tests/support/streamcheck.py
param=/usr/local/etc/param.xml
log=/var/tmpfs/encrec.log

# Never run outside a private host: it writes /usr/local/etc and /var/run.
[ "$(stat -f -c %T /usr/local/etc)" = tmpfs ] || { echo "not inside a sandboxed host" >&2; exit 1; }
work=$(mktemp -d /tmp/kivtest-encrec.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT

encrec_log_conf "$log"

notices() { cat "$work/notices"; }
# wait_notice TEXT N: until N notices equal TEXT (bounded).
wait_notice() {
  for _ in $(polls 600); do [ "$(notices | grep -cx -- "$1")" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
wait_gone() { for _ in $(polls 600); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }

# 1. Options.
usage=$(printf '%s\n' "$prog [options] -t DEVICE-TYPE " " OPTIONS:" \
  "    -h --help           show this help" "    -D --daemonize      daemonize after startup" \
  "    -t --device-type    specify the device type" "                        DEVICE-TYPE: Pelvar")
for args in "-h" "--help" "-t anything -h"; do
  out=$("$prog" $args); rc=$?
  check "'$args' exits 0 ($rc)" [ $rc = 0 ]
  check "'$args' prints the six usage lines" [ "$out" = "$usage" ]
done
for args in "-x" "--bogus" "-t"; do
  out=$("$prog" $args 2>/dev/null); rc=$?
  check "'$args' exits 1 ($rc)" [ $rc = 1 ]
  check "'$args' prints the usage" [ "$out" = "$usage" ]
done

# 2. Start with a signal on HDMI1 and a sink on the output.
"$simctl" signal hdmi1 1280x720p30 audio=48000 || fail "signal"
python3 "$KIV_SOURCE_DIR/scripts/sinkedid.py" "$work/sink.edid" && "$simctl" hdmi plug 0 "$work/sink.edid" || fail "sink"
listen_notices "$work/notices" &
for _ in $(polls 100); do [ -e "$work/notices.ready" ] && break; sleep 0.1; done
: >"$log"
"$prog" -t Pelvar >"$work/out" 2>&1 &
pid=$!
watch_program $pid "$work/out" "$log"
check "start: e_port_-1" wait_notice e_port_-1 1
check "start: e_port_1" wait_notice e_port_1 1
[ "$(notices | head -1)" = e_port_-1 ] || fail "start: e_port_-1 comes first ($(notices | tr '\n' ' '))"
check "param.xml recreated with 165 rows" [ "$(grep -c '<PARAM ' "$param")" = 165 ]
for kv in record_mode=manual transport_type=raw; do
  check "default $kv written back" grep -q "<PARAM NAME=\"${kv%=*}\" TYPE=\"[a-z]*\">${kv#*=}</PARAM>" "$param"
done
check "pid file holds the pid" [ "$(cat /var/run/kiv.pid)" = "$pid" ]
second=$("$prog" 2>&1); rc=$?
check "second instance: status 1 ($rc)" [ $rc = 1 ]
check "second instance: '$second'" [ "$second" = "process allready started" ]
check "second instance leaves the pid" [ "$(cat /var/run/kiv.pid)" = "$pid" ]

# 3. The output shows the input at the output's size.
"$simctl" vo save 1 "$work/out.png" >/dev/null 2>&1 || fail "vo save"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/out.png" 2>/dev/null)
check "output picture 1920x1080 ($size)" [ "$size" = "1920,1080" ]

# 11. SIGTERM: e_port_0, status 0, the last log line.
unwatch_program
kill -TERM $pid
check "SIGTERM ends it" wait_gone $pid
wait $pid; rc=$?
check "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
check "SIGTERM: e_port_0" wait_notice e_port_0 1
last=$(grep -v '^$' "$log" | tail -1)
check "last log line '$last'" [ "${last%% --\[*}" = "the Process Run Over." ]

# -D: a crashed worker is replaced by a new one; SIGTERM then ends both.
: >"$log"
own_crash "$prog" -D || fail "-D start"
check "-D: worker up" wait_notice e_port_1 2
worker=$(cat /var/run/kiv.pid)
[ -n "$worker" ] && kill -SEGV "$worker"
check "-D: a new worker after the crash" wait_notice e_port_-1 3
for _ in $(polls 100); do [ "$(cat /var/run/kiv.pid)" != "$worker" ] && break; sleep 0.1; done
worker2=$(cat /var/run/kiv.pid)
check "-D: new worker's pid ($worker -> $worker2)" [ "$worker2" != "$worker" ]
kill -TERM "$worker2"
for _ in $(polls 600); do pgrep -x encrec >/dev/null || break; sleep 0.1; done
check "-D: SIGTERM ends worker and watchdog" [ -z "$(pgrep -x encrec)" ]

if [ "$failures" != 0 ]; then
  echo "== notices"; notices; echo "== out"; tail -20 "$work/out"; echo "== log"; tail -40 "$log"
fi >&2
finish
