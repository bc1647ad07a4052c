#!/bin/bash
# A source switch end to end over a bridge. Host A (Pelvar-0011223344AB) runs
# kiv_switchhost: the switch listeners and a raw HD sender whose request
# callback asks for an IDR picture, one 236-byte datagram per frame. Host B
# captures A's stream with a plain UDP receiver (socat; the datagrams are
# written one after the other, so the capture is cut into 236-byte records),
# multicasts "switchopt x Pelvar-0011223344AB:7:1" to
# 226.2.0.1:4322 and the 48-byte switch message for sequence 7 naming A's
# MAC to 226.2.0.0:4321. A must fire sequence 7 exactly once, and the first
# datagram B receives from the frame after the request on carries the IDR
# mark 0xFF in byte 33, the only one that does.
# Argument: kiv_switchhost.
set -u
source "$(dirname "$0")/../sandbox/common.sh"
switchhost=$1
record=236 # 36-byte frame information header and the 200-byte picture
group=226.19.68.85
port=12345
two_host_work switch ks

# A limit long enough for the two messages of a loaded machine; the switchopt
# reloads it from the file.
params='<CONFIGURATION><CHANNEL_1><PARAM NAME="vw_txtimeout" TYPE="string">9999</PARAM></CHANNEL_1></CONFIGURATION>'
"$kivhost" --bridge "$bridge" --hostname Pelvar-0011223344AB --mac 00:11:22:33:44:ab --addr 10.9.2.2/24 -- \
  bash -c "printf '%s' '$params' >/usr/local/etc/param.xml
    '$switchhost' $group $port >'$work/a.out' 2>&1 & pid=\$!
    for i in \$(seq 1200); do [ -e '$work/done' ] && break; sleep 0.1; done
    kill \$pid; wait" &
check "host A listens on both groups" wait_for "$work/a.out" "hostname is <Pelvar-0011223344AB>" 2

# The 48-byte message: TotalLength 48, CommandID 0x1000, SequenceID 0,
# Version 1, SrcNo1 0, SrcNo2 0, Ready 0, SwitchSeq 7, TxName.Length 16 and
# the MAC in lower case.
msg='\x00\x00\x00\x30\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x01'
msg+='\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x100011223344ab'
"$kivhost" --bridge "$bridge" --hostname b --addr 10.9.2.3/24 -- bash -c "
  socat -u UDP4-RECV:$port,ip-add-membership=$group:eth0,reuseaddr CREATE:'$work/cap' 2>'$work/b.out' &
  cap=\$!
  # A streams all the time: a growing capture means B is joined.
  for i in \$(seq 300); do [ -s '$work/cap' ] && break; sleep 0.1; done
  printf 'switchopt x Pelvar-0011223344AB:7:1' | socat -u - UDP4-DATAGRAM:226.2.0.1:4322
  printf '$msg' | socat -u - UDP4-DATAGRAM:226.2.0.0:4321
  for i in \$(seq 300); do grep -q 'frame <.*> sent' '$work/a.out' && break; sleep 0.1; done
  # Ten frames after the marked one have left A: it has reached B.
  for i in \$(seq 300); do [ \$(grep -c 'frame <.*> sent' '$work/a.out') -ge 11 ] && break; sleep 0.1; done
  kill \$cap; wait" &
wait $!
size=$(stat -c %s "$work/cap" 2>/dev/null)
check "host B captured whole datagrams" [ "${size:-0}" -gt 0 -a $((${size:-0} % record)) = 0 ]
check "A fired sequence 7 once" [ "$(grep -c 'Recv all rx backmsg, Request SpeIFrame, seq is <7>' "$work/a.out")" = 1 ]
check "A heard the switchopt" grep -q "@@@@@@multikivcmd receive len <35>" "$work/a.out"
check "A asked for the IDR once" [ "$(grep -c '^IDR requested before frame <' "$work/a.out")" = 1 ]
marked=$(sed -n 's/^IDR requested before frame <\([0-9]*\)>$/\1/p' "$work/a.out")
check "marked frame known" [ -n "$marked" ]

# Datagrams of the capture: "<time stamp> <byte 33>" per line, in order.
od -An -v -tu1 -w1 "$work/cap" | awk -v r=$record '
  { b[n++] = $1 }
  END {
    for (i = 0; i + r <= n; i += r) {
      pts = 0
      for (k = 24; k < 32; k++) pts = pts * 256 + b[i + k]
      print pts, b[i + 33]
    }
  }' >"$work/frames"
check "frames before and after the request captured" \
  awk -v m="$marked" '$1 < m { before = 1 } $1 > m { after = 1 } END { exit !(before && after) }' "$work/frames"
check "the first datagram from the marked frame on carries 0xFF" \
  awk -v m="$marked" '$1 >= m { seen = 1; exit !($1 == m && $2 == 255) } END { if (!seen) exit 1 }' "$work/frames"
check "no other datagram is marked" [ "$(awk '$2 != 0' "$work/frames" | wc -l)" = 1 ]
[ "$failures" = 0 ] && [ -z "${KIV_SWITCH_E2E_SHOW:-}" ] ||
  { echo "--- host A"; cat "$work/a.out"; echo "--- frames"; cat "$work/frames"; } >&2
finish
