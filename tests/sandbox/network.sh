#!/bin/bash
# The hosts' network: a lone host's multicast loops back on eth0; two hosts on
# one bridge exchange a multicast datagram and reach each other by unicast.
# The bridge name is unique to this run and removed afterwards.
source "$(dirname "$0")/appliance.sh"

two_host_work net kt

# Sends "$2" to the group 226.1.2.3:5000 through the multicast route (no
# interface given) every 0.2 s until the file $1 has content, for at most 30 s
# (times the wait scale).
# The listener may start later than the sender.
send_until() {
  local i
  for i in $(polls 150); do
    echo "$2" | socat -u - UDP4-DATAGRAM:226.1.2.3:5000 2>/dev/null
    [ -s "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# Receives one datagram of group 226.1.2.3:5000 joined on eth0 into file $1.
receive_one() {
  timeout $((60 * wait_scale)) socat -u UDP4-RECVFROM:5000,reuseaddr,ip-add-membership=226.1.2.3:eth0 \
    "CREATE:$1.part" && mv "$1.part" "$1"
}
host_main

# A lone host hears its own multicast.
in_host "receive_one $work/self & send_until $work/self hello-self; wait" || fail "lone host run"
check "lone host multicast loops back" [ "$(cat "$work/self" 2>/dev/null)" = hello-self ]

# Two hosts started at once on a fresh bridge. B takes one multicast datagram
# and answers one TCP connection; A sends until B has the datagram, then
# connects (retrying until B listens).
in_host "
  receive_one $work/mcast &
  timeout $((60 * wait_scale)) socat TCP4-LISTEN:7000,reuseaddr SYSTEM:'read l; echo \"b got \$l\"'
  wait" --bridge "$bridge" --hostname b --addr 10.9.0.3/24 >"$work/b.out" 2>&1 &
b=$!
in_host "
  send_until $work/mcast hello-from-a || exit 1
  for i in \$(polls 150); do
    echo hi | socat - TCP4:10.9.0.3:7000 2>/dev/null && exit 0
    sleep 0.2
  done
  exit 1" --bridge "$bridge" --hostname a --addr 10.9.0.2/24 >"$work/a.out" 2>&1
check "host A sends and connects" [ $? = 0 ]
wait $b
check "host B receives and answers" [ $? = 0 ]
check "multicast from A reached B" [ "$(cat "$work/mcast" 2>/dev/null)" = hello-from-a ]
check "B answered A by unicast" [ "$(cat "$work/a.out")" = "b got hi" ]

"$kivhost" --remove-bridge "$bridge"
check "bridge removed" [ ! -e "${KIVHOST_STATE_DIR:-/tmp/kivhost-bridges}/$bridge.net" ]
finish
