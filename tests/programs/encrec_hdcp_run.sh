#!/bin/bash
# encrec_hdcp, the encoder-recorder's HDCP build, in one appliance host (board
# kind encrec, MAC 02:00:00:12:34:56: the main group 224.18.52.86, the
# pure-audio group 224.50.52.86) in one run:
# 1. Start-up: "e_port_-1", the defaults "HDMI" written back; port 1 of the
#    first receiver captured ("vi_select" "hdmi"), HDCP on (HDMI 0x02 bit 3
#    clear); a 44.1 kHz source runs the audio input and both outputs at its
#    rate and its raw audio datagrams carry HDMI2's tone with rate code 1.
# 2. No disk is ever used: the record and playback commands are refused,
#    also with a disk inserted.
# 3. "hdcp_enable" at each reselect: "n" and "Y" set the bit, "y" clears it,
#    "yes" (too long for its buffer) loads as the default "y"; "hdmi3" is
#    still port 1. A refused read of HDMI 0x02 fails the initialisation with
#    both messages and no finish write.
# 4. 32 kHz: rate code 0. A VGA source: the outputs at 48 kHz, the
#    microphone's frames on the main group whole (960 bytes a channel).
# 5. "venc_big_stream_enable" "n": the main group silent, the pure-audio
#    group carrying the audio.
# 6. An unlocked source is reselected by itself; never a standby countdown
#    or a CEC standby.
# 7. SIGTERM: status 0, "e_port_0", the notices were only those two.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
prog=$KIV_BUILD_DIR/pelvar/encrec_hdcp
simctl=$KIV_BUILD_DIR/platform/simctl/simctl
mkusbimage=$KIV_SOURCE_DIR/platform/usbdisk/mkusbimage
param=/usr/local/etc/param.xml
log=/var/tmpfs/encrec.log
applog=$log
main=224.18.52.86
pure=224.50.52.86

[ "$(stat -f -c %T /usr/local/etc)" = tmpfs ] || { echo "not inside a sandboxed host" >&2; exit 1; }
work=$(mktemp -d /tmp/kivtest-encrec-hdcp.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; wait; "$simctl" usb remove >/dev/null 2>&1; rm -rf "$work"' EXIT

encrec_log_conf "$log"

# reselect: the controller reloads the settings and selects its input again;
# returns once it has.
reselect() {
  local n
  n=$(count_log "detected a change for user select the input")
  udp_event e_reselect
  wait_log "detected a change for user select the input" $((n + 1))
}
# hdmi_reg REG: HDMI map register REG of receiver 1, as simctl dumps it.
hdmi_reg() {
  "$simctl" chip dump adv7844-1.hdmi | awk -v row="$(printf '%02x:' $(($1 / 16 * 16)))" -v c=$(($1 % 16 + 2)) \
    '$1 == row { print $c }'
}
# hdcp_bit BIT: polls until HDMI 0x02 bit 3 reads BIT (8 or 0); the
# reselect's log line comes before the receiver is set up again.
hdcp_bit() {
  for _ in $(polls 300); do
    [ $((0x$(hdmi_reg 2) & 8)) = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# finishes_after SEQ: HDMI initialisations of receiver 1 finished (their last
# write) after the write log's number SEQ; finish_seq: the newest one's number.
finishes_after() { "$simctl" i2c log 0 | awk -v n="$1" '$1 > n && /0x70:0 0x34 W 5a 01/' | grep -c .; }
finish_seq() { "$simctl" i2c log 0 | awk '/0x70:0 0x34 W 5a 01/ { s = $1 } END { print s + 0 }'; }
# init_done SEQ: polls until one has finished after SEQ; a reselect's log line
# comes before the receiver is set up again, which selects its first port on
# the way.
init_done() {
  for _ in $(seq 600); do
    [ "$(finishes_after "$1")" -gt 0 ] && return 0
    sleep 0.1
  done
  return 1
}
media_line() { "$simctl" media show 2>/dev/null | grep -E "^ +$1"; }
# wait_media PATTERN...: until the media state's lines match every pattern.
wait_media() {
  local st ok p
  for _ in $(polls 300); do
    st=$("$simctl" media show 2>/dev/null)
    ok=1
    for p in "$@"; do grep -qE -- "$p" <<<"$st" || ok=0; done
    [ $ok = 1 ] && return 0
    sleep 0.1
  done
  echo "media state: $st" >&2
  return 1
}
# audio GROUP N [SECONDS]: up to N raw audio datagrams sent to GROUP port
# 12346 within SECONDS (default 30), as eth0 sees them leave (reassembled),
# summarised as "count=<datagrams> codes=<byte 33 values> sizes=<lengths>
# hz=<left channel's tone>".
audio() {
  python3 - "$1" "$2" "${3:-30}" <<'PY'
import socket, struct, sys, time
group, want, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
# Only a tap of every protocol sees what the host itself sends.
s = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0003))
s.bind(('eth0', 0))
s.settimeout(0.2)
frags, grams, end = {}, [], time.time() + seconds
while len(grams) < want and time.time() < end:
    try:
        ip, addr = s.recvfrom(65535)
    except socket.timeout:
        continue
    if addr[1] != 0x0800 or ip[9] != 17 or socket.inet_ntoa(ip[16:20]) != group:
        continue
    ihl, (ident, off) = (ip[0] & 15) * 4, struct.unpack('>HH', ip[4:8])
    total = struct.unpack('>H', ip[2:4])[0]
    pieces = frags.setdefault(ident, {})
    pieces[(off & 0x1FFF) * 8] = ip[ihl:total]
    if not off & 0x2000:
        pieces['end'] = (off & 0x1FFF) * 8 + total - ihl
    if 'end' in pieces and sum(len(v) for k, v in pieces.items() if k != 'end') == pieces['end']:
        udp = b''.join(pieces[k] for k in sorted(k for k in pieces if k != 'end'))
        del frags[ident]
        if struct.unpack('>H', udp[2:4])[0] == 12346:
            grams.append(udp[8:])
codes, sizes, left = set(), set(), []
for d in grams:
    if len(d) <= 36 or d[16] != 4:
        continue
    codes.add(d[33]); sizes.add(len(d))
    half = (len(d) - 36) // 2
    left.append([struct.unpack('<h', d[36 + i:38 + i])[0] for i in range(0, half, 2)])
rate = {0: 32000, 1: 44100, 2: 48000}.get(min(codes) if codes else 2, 48000)
cross = span = 0
for v in left:
    at = [i for i in range(1, len(v)) if (v[i - 1] < 0) != (v[i] < 0)]
    if len(at) >= 2 and max(abs(x) for x in v) > 1000:
        cross += len(at) - 1; span += at[-1] - at[0]
hz = round(cross / 2 / (span / rate)) if span else 0
print('count=%d codes=%s sizes=%s hz=%d' % (len(grams), ','.join(map(str, sorted(codes))),
                                           ','.join(map(str, sorted(sizes))), hz))
PY
}
# near F HZ: the measured tone within 5 % of F.
near() { [ "$2" -gt $(($1 * 95 / 100)) ] && [ "$2" -lt $(($1 * 105 / 100)) ]; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
notices() { cat "$work/notices"; }

# 1. Start-up.
"$simctl" signal hdmi2 1920x1080p60 audio=44100 || fail "signal"
python3 "$KIV_SOURCE_DIR/scripts/sinkedid.py" "$work/sink.edid" && "$simctl" hdmi plug 0 "$work/sink.edid" || fail "sink"
listen_notices "$work/notices" &
wait_file "$work/notices.ready" 100 || fail "notice listener"
: >"$log"
"$prog" -t Pelvar >"$work/out" 2>&1 &
pid=$!
watch_program $pid "$work/out" "$log"
check "start: e_port_-1" wait_for "$work/notices" '^e_port_-1$'
check "start: audio input and outputs at 44100 Hz" wait_media 'ai 0: 44100Hz .*enabled' \
  'ao 4: 44100Hz 16bit .* 30x480 .*enabled' 'ao 5: 44100Hz 16bit .* 30x480 .*enabled'
for kv in source_select=HDMI source_select_audio=HDMI hdcp_enable=y; do
  check "default $kv written back" grep -q "<PARAM NAME=\"${kv%=*}\" TYPE=\"[a-z]*\">${kv#*=}</PARAM>" "$param"
done
check "port 1 selected: HDMI 0x00 = f5 ($(hdmi_reg 0))" [ "$(hdmi_reg 0)" = f5 ]
check "vi_select hdmi" grep -q 'NAME="vi_select" TYPE="string">hdmi<' /var/tmpfs/device_info.xml
check "HDCP on: HDMI 0x02 bit 3 clear" hdcp_bit 0
a=$(audio $main 50)
check "44.1 kHz: rate code 1 ($a)" [ "$(field codes "$a")" = 1 ]
check "44.1 kHz: HDMI2's tone, 600 Hz ($a)" near 600 "$(field hz "$a")"

# 2. No disk, ever.
for mode in record playback; do
  got=$(ask setworkmode_$mode)
  check "setworkmode_$mode: '$got'" [ "$got" = "fail,workmode is idle, no u-disk" ]
done
"$mkusbimage" "$work/disk.img" 64M fat32:60M >/dev/null && "$simctl" usb insert "$work/disk.img" >/dev/null ||
  fail "disk insert"
for mode in record playback; do
  got=$(ask setworkmode_$mode)
  check "disk inserted, setworkmode_$mode: '$got'" [ "$got" = "fail,workmode is idle, no u-disk" ]
done
check "the disk is never mounted" [ "$(count_log 'Usb Device:')" = 0 ]
"$simctl" usb remove >/dev/null

# 3. The HDCP flag at each initialisation.
for case in "n HDMI 8" "y hdmi3 0" "Y HDMI 8" "yes HDMI 0"; do
  read -r value source bit <<<"$case"
  set_param hdcp_enable "$value"
  set_param source_select "$source"
  n=$(finish_seq)
  check "hdcp_enable '$value': reselected" reselect
  check "hdcp_enable '$value': set up again" init_done "$n"
  check "hdcp_enable '$value', $source: port 1 ($(hdmi_reg 0))" [ "$(hdmi_reg 0)" = f5 ]
  check "hdcp_enable '$value': HDMI 0x02 bit 3 = $bit" hdcp_bit "$bit"
done
set_param hdcp_enable n
set_param source_select HDMI
n=$(finish_seq)
"$simctl" chip nak adv7844-1.hdmi 0x02 || fail "arm the NAK"
check "refused read: reselected" reselect
check "refused read: logged" wait_log "initialize adv7844 hdcp flag for hdmi failed"
check "refused read: on standard error" wait_for "$work/out" "read adv7844 hdmi hdcp enable status failed:"
check "refused read: no finish write" [ "$(finishes_after "$n")" = 0 ]
"$simctl" chip nak adv7844-1.hdmi off
check "answered again: reselected" reselect
check "answered again: HDMI 0x02 bit 3 set" hdcp_bit 8

# 4. 32 kHz, then a VGA source.
"$simctl" signal hdmi2 1920x1080p60 audio=32000
check "32 kHz: input and outputs" wait_media 'ai 0: 32000Hz .*enabled' 'ao 4: 32000Hz .*enabled' \
  'ao 5: 32000Hz .*enabled'
a=$(audio $main 30)
check "32 kHz: rate code 0 ($a)" [ "$(field codes "$a")" = 0 ]
"$simctl" signal vga 1024x768p60
set_param source_select VGA
check "VGA: reselected" reselect
check "VGA: outputs at 48 kHz, the analogue input on" wait_media 'ao 4: 48000Hz .*enabled' \
  'ao 5: 48000Hz .*enabled' 'ai 2: 48000Hz .*enabled'
a=$(audio $main 30)
check "VGA: the microphone's frames whole at 48 kHz ($a)" [ "$(field codes "$a")/$(field sizes "$a")" = 2/1956 ]

# 5. The main stream switched off.
set_param source_select HDMI
set_param venc_big_stream_enable n
set_param pure_audio_stream_enable y
check "main stream off: reselected" reselect
check "main stream off: pure audio at 32 kHz" wait_media 'ai 0: 32000Hz .*enabled'
a=$(audio $main 1 3)
check "main stream off: the main group silent for 3 s ($a)" [ "$(field count "$a")" = 0 ]
a=$(audio $pure 30)
check "main stream off: the pure-audio group carries the audio ($a)" [ "$(field codes "$a")" = 0 ]

# 6. An unlocked source is reselected by itself; no standby ever.
n=$(count_log "detected a change for user select the input <HDMI>")
"$simctl" signal hdmi2 1920x1080p60 unlocked
check "unlocked: reselected by itself" wait_log "detected a change for user select the input <HDMI>" $((n + 1))
check "no standby countdown" [ "$(count_log 'standby time line')" = 0 ]
check "no CEC standby" [ "$("$simctl" i2c log 0 | grep -c ' 0x64 W 0[12] 36')" = 0 ]

# 7. SIGTERM.
unwatch_program
kill -TERM $pid
for _ in $(polls 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid; rc=$?
check "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
check "SIGTERM: e_port_0" wait_for "$work/notices" '^e_port_0$'
check "only the two notices ($(notices | tr '\n' ' '))" [ "$(notices | tr '\n' ' ')" = "e_port_-1 e_port_0 " ]
last=$(grep -v '^$' "$log" | tail -1)
check "last log line '$last'" [ "${last%% --\[*}" = "the Process Run Over." ]

if [ "$failures" != 0 ]; then
  echo "== notices"; notices; echo "== out"; tail -20 "$work/out"; echo "== log"; tail -60 "$log"
fi >&2
finish
