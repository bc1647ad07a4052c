#!/bin/bash
# encrec's streams on the wire: two hosts on a bridge (the sender turns the
# multicast loop-back off, so a capture must run on another host). Host A,
# the appliance "Pelvar-020000123456" (MAC 02:00:00:12:34:56, board kind
# encrec), runs encrec with HDMI1 at 1920x1080p60 with audio and a sink on
# the output; host B captures the group 224.18.52.86.
# 1. "transport_type" "raw" (the default): header of the video datagrams on
#    port 12345 (kind 5, 1920x1080) and of the audio datagrams on 12346.
# 2. A special I-frame request from B (the "switchopt" text and the 48-byte
#    switch message naming 020000123456): the next raw video datagram that
#    leaves A carries 0xFF at byte 33, no other does.
# 3. Source switching: a source on HDMI2 is taken ("e_port_2", the file's
#    "source_select" "HDMI2" and "plug_num" "10") and streamed at its size,
#    1280x720; its end brings HDMI1 back ("e_port_1").
# 4. "transport_type" "ts" set in the file and "e_reselect" on the local
#    port: ffprobe reads program 1 with H.264 1920x1080 at 60 fps and 48 kHz
#    stereo LPCM, ffmpeg decodes it without a word, a decoded picture shows
#    the test picture's bars; `simctl vo save 1` shows them at 1920x1080.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
source "$KIV_SOURCE_DIR/tests/programs/tscheck.sh"
two_host_work encrecwire kw
export prog=$KIV_BUILD_DIR/pelvar/encrec
export cap=$KIV_BUILD_DIR/tests/support/kivcapture
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
export sinkedid=$KIV_SOURCE_DIR/scripts/sinkedid.py
streamtx=$KIV_SOURCE_DIR/tests/support/streamcheck.py
helper=$KIV_SOURCE_DIR/tests/support/avcheck.py
export group=224.18.52.86

export applog=$work/a.log

host_a() {
  encrec_log_conf "$work/a.log"
  # A short GOP (a loaded machine codes few pictures and a capture must hold
  # key pictures); a switch time-out long enough for the two messages of a
  # loaded machine. encrec adds every other default.
  printf '<CONFIGURATION><CHANNEL_1>%s%s</CHANNEL_1></CONFIGURATION>\n' \
    '<PARAM NAME="venc_gop" TYPE="string">10</PARAM>' \
    '<PARAM NAME="vw_txtimeout" TYPE="string">9999</PARAM>' >/usr/local/etc/param.xml
  "$simctl" signal hdmi1 1920x1080p60 audio=48000 || return 1
  python3 "$sinkedid" "$work/sink.edid" && "$simctl" hdmi plug 0 "$work/sink.edid" || return 1
  listen_notices "$work/notices" &
  wait_file "$work/notices.ready" || return 1
  "$prog" -t Pelvar >"$work/a.out" 2>&1 &
  local pid=$!
  watch_program $pid "$work/a.out" "$applog"
  wait_log "CreateStreamReadAndSender Transport Type <raw>" && touch "$work/raw.started"
  # The switch messages go out once: host B sends them when both listeners
  # have joined their groups.
  local groups
  for _ in $(polls 600); do
    groups=$(ip maddr show)
    grep -Eq ' 226\.2\.0\.0( |$)' <<<"$groups" && grep -Eq ' 226\.2\.0\.1( |$)' <<<"$groups" && break
    sleep 0.1
  done
  touch "$work/listening"
  wait_file "$work/switch.done" 1800
  "$simctl" signal hdmi2 1280x720p60 audio=48000
  wait_for "$work/notices" "^e_port_2$" 1 600
  param_of source_select >"$work/plugged.source"
  param_of plug_num >"$work/plugged.plugs"
  wait_log "CreateStreamReadAndSender Transport Type <raw>" 2 && touch "$work/hdmi2.started"
  wait_file "$work/hdmi2.done" 1800
  "$simctl" signal hdmi2 none
  wait_for "$work/notices" "^e_port_1$" 2 600
  sed -i 's|\(NAME="transport_type" TYPE="[a-z]*">\)raw<|\1ts<|' /usr/local/etc/param.xml
  printf e_reselect | socat -u - UDP4-SENDTO:127.0.0.1:1234
  wait_log "CreateStreamReadAndSender Transport Type <ts>" && touch "$work/ts.started"
  wait_file "$work/ts.done" 1800
  "$simctl" vo save 1 "$work/out.png" >/dev/null
  unwatch_program
  kill -TERM $pid
  wait $pid
  echo $? >"$work/a.rc"
}

host_b() {
  wait_file "$work/raw.started" || return 1
  "$cap" $group:12345 --out "$work/raw.video.cap" --count 200 --seconds $((180 * wait_scale)) >/dev/null &
  "$cap" $group:12346 --out "$work/raw.audio.cap" --count 50 --seconds $((180 * wait_scale)) >/dev/null
  wait
  # The special I-frame request, made while a capture runs.
  "$cap" $group:12345 --out "$work/idr.cap" --count 100000000 --seconds $((120 * wait_scale)) --ready "$work/idr.ready" \
    >/dev/null &
  local c=$!
  wait_file "$work/idr.ready"
  wait_file "$work/listening"
  # Unmarked datagrams first, also from a program that codes slowly.
  for _ in $(polls 600); do [ -s "$work/idr.cap" ] && break; sleep 0.1; done
  printf 'switchopt x Pelvar-020000123456:7:1' | socat -u - UDP4-DATAGRAM:226.2.0.1:4322
  # TotalLength 48, CommandID 0x1000, SequenceID 0, Version 1, the source
  # numbers and Ready 0, SwitchSeq 7, TxName.Length 16 and the MAC.
  local msg='\x00\x00\x00\x30\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x01'
  msg+='\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x10020000123456'
  printf "$msg" | socat -u - UDP4-DATAGRAM:226.2.0.0:4321
  # Once the marked datagram has left, a good many more for the capture.
  if wait_log "Send Spe I Frame <0xff>" 1 300; then
    local size
    size=$(stat -c %s "$work/idr.cap")
    for _ in $(polls 300); do [ "$(stat -c %s "$work/idr.cap")" -gt $((size + 500000)) ] && break; sleep 0.1; done
  fi
  kill -TERM $c
  wait $c
  touch "$work/switch.done"
  wait_file "$work/hdmi2.started" || return 1
  "$cap" $group:12345 --out "$work/hdmi2.cap" --count 100 --seconds $((60 * wait_scale)) >/dev/null
  touch "$work/hdmi2.done"
  wait_file "$work/ts.started" || return 1
  "$cap" $group:12345 --out "$work/ts.cap" --count 800 --seconds $((90 * wait_scale)) >/dev/null
  touch "$work/ts.done"
}
host_main

in_host host_b --bridge "$bridge" --hostname b --addr 10.7.4.3/24 >"$work/b.log" 2>&1 &
b=$!
in_host host_a --bridge "$bridge" --hostname Pelvar-020000123456 --mac 02:00:00:12:34:56 --board-kind encrec \
  --addr 10.7.4.2/24 >"$work/a.host" 2>&1 || { fail "host A ended early"; show_tails 30 a.host b.log; finish; }
wait $b
check "encrec ends with status 0 on SIGTERM" [ "$(cat "$work/a.rc" 2>/dev/null)" = 0 ]

# 1. Raw: video datagrams (kind 5, variant 2, 1920x1080) and audio (kind 4).
video=$(python3 "$streamtx" raw "$work/raw.video.cap")
check "raw: only 1920x1080 video datagrams on 12345 ($video)" \
  awk '{ n++; if ($3 != 5 || $4 != 2 || $5 != 1920 || $6 != 1080) bad = 1 } END { exit !(n == 1 && !bad && $1 >= 50) }' \
  <<<"$video"
audio=$(python3 "$streamtx" raw "$work/raw.audio.cap")
check "raw: only audio datagrams on 12346 ($audio)" \
  awk '{ n++; if ($3 != 4) bad = 1 } END { exit !(n == 1 && !bad && $1 >= 10) }' <<<"$audio"

# 2. The special I-frame: datagrams with byte 33 = 0 before, exactly one with
# 0xFF, then 0 again.
check "switch: sequence 7 requested once" \
  [ "$(grep -c 'Recv all rx backmsg, Request SpeIFrame, seq is <7>' "$work/a.log")" = 1 ]
marks=$(python3 "$helper" marks "$work/idr.cap" | tr '\n' ' ')
check "switch: one marked datagram amid unmarked ones ($marks)" \
  awk '{ exit !(NF == 6 && $2 == 0 && $3 == 1 && $4 == 255 && $6 == 0) }' <<<"$marks"

# 3. HDMI2 taken and streamed, then HDMI1 again.
notices=$(tr '\n' ' ' <"$work/notices")
check "plug: e_port_2, then e_port_1 ($notices)" grep -q "e_port_1 .*e_port_2 .*e_port_1" <<<"$notices"
check "plug: source_select HDMI2 ($(cat "$work/plugged.source"))" [ "$(cat "$work/plugged.source")" = HDMI2 ]
check "plug: plug_num 10 ($(cat "$work/plugged.plugs"))" [ "$(cat "$work/plugged.plugs")" = 10 ]
video=$(python3 "$streamtx" raw "$work/hdmi2.cap")
check "plug: HDMI2 streamed at 1280x720 ($video)" \
  awk '{ n++; if ($3 != 5 || $5 != 1280 || $6 != 720) bad = 1 } END { exit !(n == 1 && !bad && $1 >= 50) }' <<<"$video"

# 4. TS: the program as ffprobe and ffmpeg see it, and its picture.
python3 "$streamtx" ts "$work/ts.cap" "$work/hd.ts" || fail "ts: no TS deliveries captured"
check_ts ts "$work/hd.ts" program_id=1 codec_name=h264 width=1920 height=1080 \
  codec_name=pcm_bluray sample_rate=48000 channels=2
check_picture_rate ts "$work/hd.ts" 60
check "ts: a decoded picture shows the bars" python3 "$helper" bars "$work/hd.ts"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/out.png" 2>/dev/null)
check "output picture 1920x1080 ($size)" [ "$size" = "1920,1080" ]
check "output picture shows the bars" python3 "$helper" bars "$work/out.png"
show_tails 30 a.host b.log a.out a.log
finish
