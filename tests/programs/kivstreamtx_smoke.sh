#!/bin/bash
# The test stream source's own additions, two hosts on a bridge (a sender
# does not loop its multicast back to its own host). Host A
# (TX-001122334455, MAC 00:11:22:33:44:55; inputs 0 at 1280x720, 1 at
# 640x480) runs kivstreamtx; host B captures and sends the switch messages.
# One source with the main encoder at 720x480 (-s): raw video datagrams of
# that size on the MAC's group 224.19.68.85:12345, none marked as a special
# key picture (0xFF in byte 33) until a receiver's switch request
# ("switchopt" for sequence 7 and one receiver, then the 48-byte switch
# message naming this MAC), after which a marked datagram comes. Then two
# sources (-n 2) on their MACs' groups, each at its input's size. Each run
# ends on SIGTERM with status 0; bad arguments are refused.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/common.sh"
tx=$KIV_BUILD_DIR/tests/programs/kivstreamtx
cap=$KIV_BUILD_DIR/tests/support/kivcapture
simctl=$KIV_BUILD_DIR/platform/simctl/simctl

# Host A: each run until host B says it is done with it.
if [ "${1:-}" = host-a ]; then
  printf '<CONFIGURATION><CHANNEL_1><PARAM NAME="transport_type" TYPE="string">raw</PARAM>%s</CHANNEL_1></CONFIGURATION>\n' \
    '<PARAM NAME="venc_gop" TYPE="string">30</PARAM><PARAM NAME="vw_txtimeout" TYPE="string">9999</PARAM>' \
    >/usr/local/etc/param.xml
  "$simctl" input set vi.0.timing 1280x720@30 && "$simctl" input set vi.1.timing 640x480@30 || exit 1
  # The switch listeners' notices, for host B's checks.
  printf '%s\n' 'log4cpp.rootCategory=DEBUG' 'log4cpp.category.CATEGORY=DEBUG, A1' \
    'log4cpp.appender.A1=FileAppender' \
    "log4cpp.appender.A1.fileName=$work/tx.log" 'log4cpp.appender.A1.layout=PatternLayout' \
    'log4cpp.appender.A1.layout.ConversionPattern=%m%n' >/usr/local/etc/kivlog.conf
  run() {
    local name=$1 pid
    shift
    "$tx" "$@" >"$work/$name.out" 2>&1 &
    pid=$!
    watch_program $pid "$work/$name.out" "$work/tx.log"
    for _ in $(polls 3000); do [ -e "$work/$name.next" ] || [ -e "$work/done" ] && break; sleep 0.1; done
    unwatch_program
    kill -TERM $pid
    wait $pid
    echo $? >"$work/$name.rc"
  }
  run one -s 720x480
  run two -n 2 -m 001122334455 -m 00:11:22:33:44:AA
  "$tx" -n 2 -m 001122334455 >/dev/null 2>&1
  echo $? >"$work/bad.rc"
  exit 0
fi

# layouts CAPTURE: 'count width height marked' per distinct raw picture size
# (bytes 18-21 of the frame information header) and the marked datagrams.
layouts() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos, sizes, marked = 0, {}, 0
while pos + 4 <= len(data):
    (n,) = struct.unpack('>I', data[pos:pos + 4])
    d = data[pos + 4:pos + 4 + n]
    pos += 4 + n
    if len(d) < 36:
        continue
    key = struct.unpack('>HH', d[18:22])
    sizes[key] = sizes.get(key, 0) + 1
    marked += d[33] == 0xFF
for (w, h), c in sorted(sizes.items()):
    print(c, w, h, marked)
EOF
}

# Host B: captures, switch messages and the checks; its status is the test's.
if [ "${1:-}" = host-b ]; then
  check "one source starts" wait_for "$work/one.out" '^started' 1 1200
  check "unmarked stream at 720x480" "$cap" 224.19.68.85:12345 --out "$work/before.cap" --count 60 \
    --seconds $((60 * wait_scale)) >/dev/null
  before=$(layouts "$work/before.cap")
  check "only 720x480 raw video before the request ($before)" \
    awk '{ n++; if ($2 != 720 || $3 != 480 || $4 != 0) bad = 1 } END { exit !(n == 1 && !bad) }' <<<"$before"

  "$cap" 224.19.68.85:12345 --out "$work/after.cap" --count 400 --seconds $((60 * wait_scale)) --ready "$work/after.ready" >/dev/null &
  capture=$!
  for _ in $(polls 300); do [ -e "$work/after.ready" ] && break; sleep 0.1; done
  # The 48-byte message: TotalLength 48, CommandID 0x1000, SequenceID 0,
  # Version 1, SrcNo1 0, SrcNo2 0, Ready 0, SwitchSeq 7, TxName.Length 16
  # and the MAC in lower case.
  msg='\x00\x00\x00\x30\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x01'
  msg+='\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x10001122334455'
  printf 'switchopt x TX-001122334455:7:1' | socat -u - UDP4-DATAGRAM:226.2.0.1:4322
  check "switchopt heard" wait_for "$work/tx.log" "multikivcmd receive len" 1 300
  printf "$msg" | socat -u - UDP4-DATAGRAM:226.2.0.0:4321
  check "switch request fired" wait_for "$work/tx.log" "Request SpeIFrame, seq is <7>" 1 300
  wait $capture
  after=$(layouts "$work/after.cap")
  check "a marked datagram after the request ($after)" awk '$4 >= 1 { ok = 1 } END { exit !ok }' <<<"$after"
  touch "$work/one.next"

  check "two sources start" wait_for "$work/two.out" '^started' 1 1200
  "$cap" 224.19.68.85:12345 --out "$work/s0.cap" --count 30 --seconds $((60 * wait_scale)) >/dev/null &
  capture=$!
  "$cap" 224.19.68.170:12345 --out "$work/s1.cap" --count 30 --seconds $((60 * wait_scale)) >/dev/null
  wait $capture
  touch "$work/two.next"
  s0=$(layouts "$work/s0.cap")
  s1=$(layouts "$work/s1.cap")
  check "source 0 at its input's 1280x720 ($s0)" \
    awk '{ n++; if ($2 != 1280 || $3 != 720) bad = 1 } END { exit !(n == 1 && !bad) }' <<<"$s0"
  check "source 1 at its input's 640x480 ($s1)" \
    awk '{ n++; if ($2 != 640 || $3 != 480) bad = 1 } END { exit !(n == 1 && !bad) }' <<<"$s1"
  finish
fi

two_host_work txsmoke tz
"$kivhost" --bridge "$bridge" --hostname TX-001122334455 --mac 00:11:22:33:44:55 --addr 10.7.5.2/24 -- \
  "$0" host-a >"$work/a.log" 2>&1 &
apid=$!
"$kivhost" --bridge "$bridge" --hostname b --addr 10.7.5.3/24 -- "$0" host-b >"$work/b.log" 2>&1
check "host B's checks" [ $? = 0 ]
touch "$work/done"
wait $apid
check "one source ends with status 0 on SIGTERM" [ "$(cat "$work/one.rc" 2>/dev/null)" = 0 ]
check "two sources end with status 0 on SIGTERM" [ "$(cat "$work/two.rc" 2>/dev/null)" = 0 ]
check "bad arguments refused" [ "$(cat "$work/bad.rc" 2>/dev/null)" != 0 ]
show_tails 30 a.log b.log one.out two.out tx.log
finish
