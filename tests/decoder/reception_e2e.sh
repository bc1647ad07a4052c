#!/bin/bash
# Stream reception end to end over a bridge. Host B (10.9.8.2 on "eth0")
# runs three receivers (kiv_recvhost): R1 on group 239.1.1.1 port 12345, R2
# on group 224.19.68.85 port 12346 with the master/backup table loaded from
# "/usr/local/etc/enc_backup_info.xml" (001122334455 paired with
# 001122334466, the groups 224.19.68.85 and 224.19.68.102), and R3 on B's
# own unicast address port 12347. Host A (10.9.8.1) sends to all three with
# socat, falls silent for more than ten seconds, then sends to R2 again, and
# captures the IGMP messages on its "eth0" with tcpdump. Finally B's
# receiver sends one special I-frame request, captured on A.
# Argument: kiv_recvhost.
set -u
source "$(dirname "$0")/../sandbox/common.sh"
recvhost=$1
pcapcheck=$(dirname "$0")/reception_pcap.py
two_host_work recv kr
# lost_after_data FILE: the receiver was reported lost at its tenth silent
# second after its first datagram.
lost_after_data() {
  awk '/^hook recover$/ { r = 1 } r && /^hook lost 10$/ { f = 1 } END { exit !f }' "$1"
}

mkdir -p "$work/out1" "$work/out2" "$work/out3" "$work/send"
# Datagrams: sizes around the receive buffer; the 5000-byte one arrives cut.
sizes="1 100 1316 4096 5000 36 1400"
i=0
for s in $sizes; do
  i=$((i + 1))
  head -c "$s" /dev/urandom >"$work/send/$i.bin"
done
backup='<enc-backup-info><group><node>001122334455</node><node>001122334466</node></group></enc-backup-info>'
params='<CONFIGURATION><CHANNEL_1><PARAM NAME="source_select" TYPE="string">TX-0011AABB2233:3</PARAM></CHANNEL_1></CONFIGURATION>'
"$kivhost" --bridge "$bridge" --hostname b --addr 10.9.8.2/24 -- bash -c "
  printf '%s' '$backup' >/usr/local/etc/enc_backup_info.xml
  printf '%s' '$params' >/usr/local/etc/param.xml
  '$recvhost' 239.1.1.1 12345 '$work/out1' >'$work/r1.out' 2>&1 &
  '$recvhost' 224.19.68.85 12346 '$work/out2' --backup >'$work/r2.out' 2>&1 &
  '$recvhost' 10.9.8.2 12347 '$work/out3' >'$work/r3.out' 2>&1 &
  for i in \$(seq 1200); do
    cat /proc/net/igmp >'$work/igmp.tmp' && mv '$work/igmp.tmp' '$work/igmp'
    [ -e '$work/request' ] && { '$recvhost' --request 7 >'$work/req.out' 2>&1; rm '$work/request'; }
    [ -e '$work/done' ] && break
    sleep 0.1
  done
  kill \$(jobs -p); wait" &

"$kivhost" --bridge "$bridge" --hostname a --addr 10.9.8.1/24 -- bash -c "
  tcpdump -U -n -i eth0 -w '$work/a.pcap' igmp 2>'$work/tcpdump.err' &
  for i in \$(seq 100); do [ -s '$work/a.pcap' ] && break; sleep 0.1; done
  # B's three receivers are open.
  for t in \$(seq 600); do
    [ \$(cat '$work'/r[123].out 2>/dev/null | grep -c 'CStreamReceiver OpenSocket get <0>') -ge 3 ] && break
    sleep 0.1
  done
  send() { socat -u -b 65536 FILE:\"\$1\" UDP4-DATAGRAM:\$2; }
  for f in \$(seq $i); do send '$work/send/'\$f.bin 239.1.1.1:12345; done
  for f in 1 2 3; do send '$work/send/'\$f.bin 224.19.68.85:12346; send '$work/send/'\$f.bin 10.9.8.2:12347; done
  # Silence until R2 has been lost once, then R2's group again.
  for t in \$(seq 300); do
    awk '/^hook recover\$/ { r = 1 } r && /^hook lost 10\$/ { f = 1 } END { exit !f }' '$work/r2.out' && break
    sleep 0.1
  done
  send '$work/send/6.bin' 224.19.68.85:12346
  for t in \$(seq 100); do [ -e '$work/out2/4.bin' ] && break; sleep 0.1; done
  timeout 30 tcpdump -U -n -c 1 -i eth0 -w '$work/req.pcap' udp port 4321 2>>'$work/tcpdump.err' & req=\$!
  for i in \$(seq 100); do [ -s '$work/req.pcap' ] && break; sleep 0.1; done
  touch '$work/request'
  wait \$req
  kill %1; wait" &
wait $!

for r in r1 r2 r3; do
  check "$r opened its socket" grep -q "CStreamReceiver OpenSocket get <0>" "$work/$r.out"
done
check "R1 init logged" grep -q "^INFO CStreamReceiver init MutiIp<239.1.1.1:12345><ef010101:12345>. --\[" "$work/r1.out"
check "R1 on its master" grep -q "^INFO switch to master TX, IP: 0xef010101 --\[" "$work/r1.out"
check "R2 on its master" grep -q "^INFO switch to master TX, IP: 0xe0134455 --\[" "$work/r2.out"
check "R1 got every datagram" wait_for "$work/r1.out" "^data $i " 1 10
n=0
for s in $sizes; do
  n=$((n + 1))
  if [ "$s" -gt 4096 ]; then
    check "datagram $n cut to 4096" cmp -s <(head -c 4096 "$work/send/$n.bin") "$work/out1/$n.bin"
  else
    check "datagram $n unchanged" cmp -s "$work/send/$n.bin" "$work/out1/$n.bin"
  fi
done
check "R1 recovered once, at its first datagram" [ "$(grep -c '^hook recover$' "$work/r1.out")" = 1 ]
check "R1 lost at the tenth silent second" lost_after_data "$work/r1.out"
check "R2 lost at the tenth silent second" lost_after_data "$work/r2.out"
check "R2 stayed on its group" [ "$(grep -c 'switch to' "$work/r2.out")" = 1 ]
check "R2 handed on A's datagram after the silence" cmp -s "$work/send/6.bin" "$work/out2/4.bin"
check "R2 recovered twice" [ "$(grep -c '^hook recover$' "$work/r2.out")" = 2 ]
check "R3 re-opened on its master each silent second" \
  [ "$(grep -c '^INFO switch to backup TX, IP: 0xa090802 --' "$work/r3.out")" -ge 5 ]
check "B's groups listed on eth0" awk '
  /^[0-9]/ { dev = $2 }
  dev == "eth0" && $1 == "010101EF" { a = 1 }
  dev == "eth0" && $1 == "554413E0" { b = 1 }
  END { exit !(a && b) }' "$work/igmp"
check "request sent" grep -q "^request done" "$work/req.out"
check "IGMP reports and the request on A" python3 "$pcapcheck" "$work/a.pcap" "$work/req.pcap"
[ "$failures" = 0 ] || { for f in r1 r2 r3 req; do echo "--- $f"; cat "$work/$f.out"; done; } >&2
finish
