#!/bin/bash
# The capture tool in one sandboxed host: a group joined on eth0 (the host's
# own multicast loops back), a unicast address, the length-prefixed and the
# stripped output, the count and time limits, and its argument checks.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/common.sh"
cap=$KIV_BUILD_DIR/tests/support/kivcapture
work=$(mktemp -d /tmp/kivcapture.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT

# Sends each argument as one datagram to $dest, from one socket each.
send() {
  local d
  for d in "$@"; do printf '%s' "$d" | socat -u - "UDP4-DATAGRAM:$dest"; done
}
wait_ready() { for _ in $(seq 200); do [ -e "$1" ] && return 0; sleep 0.05; done; return 1; }
hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

for args in "" "226.5.6.7:5000" "226.5.6.7:5000 --out x" "226.5.6.7 --out x --count 1" \
            "226.5.6.7:0 --out x --count 1" "226.5.6.7:5000 --out x --count 0" \
            "226.5.6.7:5000 --out x --seconds -1" "226.5.6.7:5000 --out x --strip z --count 1"; do
  "$cap" $args >/dev/null 2>&1
  check "bad arguments '$args' exit 2" [ $? = 2 ]
done

# A group: three datagrams, the count ends it; another group on the same
# port is not taken.
"$cap" 226.5.6.7:5000 --out "$work/grp" --count 3 --ready "$work/grp.ready" >"$work/grp.out" &
pid=$!
check "group capture ready" wait_ready "$work/grp.ready"
dest=226.9.9.9:5000 send stray
dest=226.5.6.7:5000 send "0123456789" "A" "xyz"
wait $pid
check "group capture exit 0" [ $? = 0 ]
check "group capture summary" grep -qx "kivcapture: 3 datagrams, 14 bytes" "$work/grp.out"
check "length-prefixed datagrams in order" \
  [ "$(hex "$work/grp")" = "0000000a30313233343536373839""0000000141""0000000378797a" ]

# A unicast address with --strip 4: the payloads after 4 bytes, one after the
# other; a datagram not longer than 4 adds nothing. The time limit ends it.
"$cap" 127.0.0.1:20000 --strip 4 --out "$work/uni" --seconds 3 --ready "$work/uni.ready" >"$work/uni.out" &
pid=$!
check "unicast capture ready" wait_ready "$work/uni.ready"
dest=127.0.0.1:20000 send "abcdefgh" "1234" "ijklmn"
wait $pid
check "unicast capture exit 0" [ $? = 0 ]
check "unicast summary" grep -qx "kivcapture: 3 datagrams, 18 bytes" "$work/uni.out"
check "stripped payloads" [ "$(cat "$work/uni")" = "efghmn" ]

# SIGTERM ends a capture and keeps what came.
"$cap" 127.0.0.1:20001 --out "$work/term" --seconds 60 --ready "$work/term.ready" >"$work/term.out" &
pid=$!
check "term capture ready" wait_ready "$work/term.ready"
dest=127.0.0.1:20001 send "q"
kill -TERM $pid
wait $pid
check "SIGTERM exit 0" [ $? = 0 ]
check "SIGTERM keeps the datagram" [ "$(hex "$work/term")" = "0000000171" ]
finish
