#!/bin/bash
# The appliance helpers (tests/sandbox/appliance.sh) in a real host: in_host
# runs this script's own function there with the script's arguments and the
# test's work folder, and hands back its status; the
# settings and status helpers work on the host's own files; each kind of
# event reaches the local port as the text it names. Outside a host,
# host_main does nothing. The wait scale: polls stretches by
# KIV_WAIT_SCALE, and a scale that is not a whole number from 1 to 1000 is
# refused.
set -u
source "$(dirname "$0")/appliance.sh"
one_host_work appliance
export results=$work/h.result

# host_part STATUS: the host's checks, then STATUS as its own.
host_part() {
  step "the script's argument (${scenario_args[*]})" [ "${scenario_args[*]}" = "one two" ]
  step "the test's work folder" [ -e "$work/from-test" ]
  printf '<CONFIGURATION><CHANNEL_1>%s%s</CHANNEL_1></CONFIGURATION>\n' '<PARAM NAME="a" TYPE="string">1</PARAM>' \
    '<PARAM NAME="b" TYPE="string">2</PARAM>' >/usr/local/etc/param.xml
  set_param b 'x y'
  step "set_param changes one entry ($(param_of a),$(param_of b))" [ "$(param_of a),$(param_of b)" = "1,x y" ]
  mkdir -p /var/tmpfs
  printf '<PARAM NAME="state" TYPE="string">on</PARAM>\n' >/var/tmpfs/device_info.xml
  step "status_key reads the status file" [ "$(status_key state)" = on ]
  step "status_key of a missing entry is empty" [ -z "$(status_key none)" ]
  # The local port: every datagram, one line each, with its source port.
  python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 1234))
open(sys.argv[1] + ".ready", "w").close()
with open(sys.argv[1], "a", buffering=1) as f:
    while True:
        d, a = s.recvfrom(256)
        f.write("%d %r\n" % (a[1], d))
' "$work/port" &
  local listener=$!
  wait_file "$work/port.ready"
  mkfifo "$work/events"
  event_relay "$work/events" "$work/replies" &
  local relay=$!
  fifo_event 'one\x21'
  fifo_event two
  udp_event 'three\n'
  wait_for "$work/port" . 3
  kill $relay $listener
  local texts ports
  texts=$(cut -d' ' -f2- "$work/port" | sort | tr '\n' ' ')
  step "the events as texts ($texts)" [ "$texts" = "b'one!' b'three\\\\n' b'two' " ]
  ports=$(grep -v three "$work/port" | cut -d' ' -f1 | sort -u | wc -l)
  step "fifo_event sends from the relay's one socket ($(cat "$work/port" | tr '\n' ' '))" [ "$ports" = 1 ]
  result "ok the end"
  return "$1"
}
host_main

touch "$work/from-test"
in_host 'host_part 3' --hostname appliance >"$work/h.out" 2>&1
rc=$?
check "the host's status is its function's ($rc)" [ $rc = 3 ]
while read -r word what; do
  [ "$word" = ok ] || fail "$what"
done <"$work/h.result"
check "every host check ran ($(tail -1 "$work/h.result"))" grep -qx "ok the end" "$work/h.result"
check "host_main is nothing in the test" host_main
[ "$failures" = 0 ] || cat "$work/h.out" >&2

# The wait scale, in a shell of its own for each value.
while read -r scale want; do
  if [ "$scale" = - ]; then set -- -u KIV_WAIT_SCALE; else set -- KIV_WAIT_SCALE="$scale"; fi
  got=$(env "$@" bash -c 'source "$1"; polls 4 | wc -l' sh "$(dirname "$0")/common.sh" 2>&1)
  check "KIV_WAIT_SCALE '$scale': $want ($got)" [ "$got" = "$want" ]
done <<'CASES'
- 4
1 4
3 12
1000 4000
0 KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '0'
03 KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '03'
1.5 KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '1.5'
x2 KIV_WAIT_SCALE must be a whole number from 1 to 1000, not 'x2'
1001 KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '1001'
99999999999999999999 KIV_WAIT_SCALE must be a whole number from 1 to 1000, not '99999999999999999999'
CASES
finish
