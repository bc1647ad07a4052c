#!/bin/bash
# encoderlite as an appliance: host A "Corvel-02000a000005" (MAC
# 02:00:0a:00:00:05, board kind encoderlite) runs the lite encoder; host B,
# on the same bridge, captures its streams and listens to its status
# reports. The board is driven with simctl, the local port (127.0.0.1:1234)
# with datagrams.
# 1. The command line: usage and status, an unknown last -t, no I2C bus.
# 2. "-t xx -t Corvel" with the switch at HDMI, 640x480p60 with audio and
#    the EDID memory protected: the EDID loaded and "hdmi1" written back,
#    the status files, the statistics reply, a second instance refused.
# 3. Host B: an H.264 640x480 elementary stream behind the frame headers on
#    224.16.0.5:12345, raw audio on 224.16.0.5:12346; a switch message
#    naming the host marks one datagram as a special I-frame.
# 4. The local events, none answered.
# 5. No signal: the stream stops, the statistics, status files and a report
#    to 226.2.0.0:10001 say so; the signal back resumes the stream.
# 6. Pure audio switched off in the settings and loaded by e_adjust_audio,
#    then a new format: its pure-audio group 224.48.0.5:12346 stays silent;
#    switched on again, the next format sends it again.
# 7. A reselect just after the signal went: the statistics and status files
#    show no input at the end of the rebuild.
# 8. SIGTERM: status 0, the stream stops, the LED's last write darkens it.
# 9. VGA, YPbPr and composite, each selected by the switch at start: encoded
#    at the input's size, audio from the line input, host B receives it.
# 10. Models 7 ("-t corvanXY", blinking LED) and 10 ("-t merion", lit, with
#     "vga1" selected while the switch selects HDMI: "hdmi1" written back).
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
two_host_work encl kl
export prog=$KIV_BUILD_DIR/encoder_l/encoderlite
export cap=$KIV_BUILD_DIR/tests/support/kivcapture
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
export edidtable=$KIV_BUILD_DIR/tests/programs/encoderlite_edid
export helper=$KIV_SOURCE_DIR/tests/support/avcheck.py
export group=224.16.0.5
# The pure-audio group: index 3 in the second octet's high nibble, the MAC's
# last three bytes after it.
export pagroup=224.48.0.5

export applog=$work/a.log results=$work/a.result
# wait_streamip VIDEO AUDIO: until "/var/tmpfs/streamip" names them (bounded).
wait_streamip() {
  local want
  want=$(printf 'video IP address: %s\naudio IP address: %s' "$1" "$2")
  for _ in $(polls 200); do [ "$(cat /var/tmpfs/streamip)" = "$want" ] && return 0; sleep 0.1; done
  return 1
}
# request NAME: host B runs its job NAME; true once it is done.
request() { touch "$work/$1.req"; wait_file "$work/$1.done" 1200; }

usage_ok() {
  local out rc
  out=$("$prog" "$@" 2>&1)
  rc=$?
  [ "$(head -1 <<<"$out")" = "$prog [options] -t DEVICE-TYPE " ] &&
    [ "$(tail -1 <<<"$out")" = "                        DEVICE-TYPE: Ulvast Ebrinal Ebrin" ] &&
    [ "$(wc -l <<<"$out")" = 6 ] && return $rc
  return 99
}
usage_status() { usage_ok "${@:2}"; [ $? = "$1" ]; }

host_a() {
  encrec_log_conf "$work/a.log"
  # 1. The command line.
  step "no -t: usage, status 1" usage_status 1
  step "-h: usage, status 0" usage_status 0 -h
  step "unknown model: usage, status 1" usage_status 1 -t Ulvast
  step "-t Corvel -t xx: usage, status 1" usage_status 1 -t Corvel -t xx
  mv /dev/i2c-0 /dev/i2c-0.away
  "$prog" -t corvel >"$work/noi2c.out" 2>&1
  local rc=$?
  mv /dev/i2c-0.away /dev/i2c-0
  step "no I2C bus: status 1 ($rc)" [ $rc = 1 ]
  step "no I2C bus: logged" grep -q "^open i2c file </dev/i2c-0> failed <No such file or directory>!" "$work/a.log"

  # 2. Model 8 on HDMI.
  "$simctl" pins set inswitch 1 >/dev/null
  "$simctl" signal hdmi1 640x480p60 audio=48000 >/dev/null || return 1
  "$simctl" adv7441 edid-wp on >/dev/null
  # Host B listens before the first datagram leaves.
  touch "$work/streams.req"
  wait_file "$work/video.ready" 600 && wait_file "$work/audio.ready" 600 || return 1
  "$prog" -t xx -t Corvel >"$work/a.out" 2>&1 &
  local pid=$!
  watch_program $pid "$work/a.out" "$applog"
  step "EDID loaded for the switch's source" wait_log "source<unknown> change to source<hdmi1>, update edid"
  step "EDID update logged" wait_log "^update edid success"
  step "raw streaming" wait_log "CreateStreamReadAndSender Transport Type <raw>/<0>"
  step "source_select written back ($(param_of source_select))" [ "$(param_of source_select)" = hdmi1 ]
  "$simctl" chip edid adv7441 "$work/edid.bin" >/dev/null 2>&1
  "$edidtable" >"$work/edid.want"
  step "EDID memory holds the 861 table" cmp -n "$(stat -c %s "$work/edid.want")" "$work/edid.want" "$work/edid.bin"
  local kv
  for kv in vi=yes vi_timing=640_480_60 ai=yes vi_select=hdmi1 ai_select=hdmi master_loop=hdmi force_output=AUTO \
            "venc_big=ip: 224.16.0.5, rc mode: vbr, bitrate: 20000 kbps, profile: hp"; do
    step "status ${kv%%=*} '${kv#*=}' ($(status_key "${kv%%=*}"))" wait_key "${kv%%=*}" "${kv#*=}"
  done
  step "streamip" [ "$(cat /var/tmpfs/streamip)" = "$(printf 'video IP address: 224.16.0.5\naudio IP address: 224.48.0.5')" ]
  local want
  want=$(printf '%s\n' "hdmi in active: true" "resolution: 640x480" "hdmi in frame rate: 60" "encoding enable: true" \
    "video stream ip address: 224.16.0.5" "audio stream ip address: 224.48.0.5" "line out audio enable: true" \
    "stream resolution: 640x480" "stream frame rate: 60")
  step "statistics reply" wait_stat "stream frame rate: 60"
  step "statistics: the nine items ($(stats | tr '\n' ','))" [ "$(stats)" = "$want" ]
  "$prog" -t Corvel >"$work/second.out" 2>&1
  rc=$?
  step "second instance refused ($rc)" eval '[ $rc = 1 ] && grep -qx "process allready started" "$work/second.out"'

  # 3. The streams and the special I-frame, seen from host B.
  step "host B captured video and audio" wait_file "$work/streams.done" 1200
  step "switch message: special I-frame sent" request switch

  # 4. Local events, all sent from one socket that would see any answer.
  mkfifo "$work/events"
  : >"$work/replies"
  event_relay "$work/events" "$work/replies" &
  local relay=$!
  local n
  n=$(grep -c "detected a chang for user select the input" "$work/a.log")
  fifo_event E_RESELECT
  step "E_RESELECT rebuilds" wait_log "detected a chang for user select the input" $((n + 1))
  fifo_event e_reload
  step "e_reload rebuilds" wait_log "detected a chang for user select the input" $((n + 2))
  fifo_event 'e_reselect\n'
  step "e_reselect with a line end is unsupported" wait_log "^receive a unsupport message."
  set_param line_out_1_mute y
  fifo_event e_adjust_audio
  step "e_adjust_audio: line out off" wait_stat "line out audio enable: false"
  fifo_event e_mjpeg_set
  set_param fource_output_format 1080P60
  fifo_event e_reoutput
  step "e_mjpeg_set and e_reoutput change no stream" wait_stat "encoding enable: true"
  kill $relay
  wait $relay 2>/dev/null
  step "no event answered ($(head -3 "$work/replies"))" [ ! -s "$work/replies" ]

  # 5. No signal, then the signal back.
  touch "$work/nosignal.req"
  wait_file "$work/nosignal.ready" 600
  "$simctl" signal hdmi1 none >/dev/null
  for kv in "hdmi in active: false" "resolution: 0x0" "encoding enable: false"; do
    step "no signal: '$kv'" wait_stat "$kv"
  done
  step "no signal: vi no" wait_key vi no
  step "no signal: venc_big ($(status_key venc_big))" wait_key venc_big \
    "ip: 0.0.0.0, rc mode: vbr, bitrate: 20000 kbps, profile: hp"
  step "no signal: streamip" [ "$(cat /var/tmpfs/streamip)" = \
    "$(printf 'video IP address: 0.0.0.0\naudio IP address: 0.0.0.0')" ]
  step "no signal: host B saw the report and the stream stop" wait_file "$work/nosignal.done" 1200
  "$simctl" signal hdmi1 640x480p60 audio=48000 >/dev/null
  step "signal back: encoding" wait_stat "encoding enable: true"
  step "signal back: host B receives the stream again" request resumed

  # 6. Pure audio off: a change of the video clears what the last picture
  # switched on, and the next valid one sets it from the settings alone.
  # e_adjust_audio reloads them; the line out's state shows it has.
  set_param pure_audio_stream_enable n
  set_param line_out_1_mute n
  step "pure audio off: in the file ($(param_of pure_audio_stream_enable))" \
    [ "$(param_of pure_audio_stream_enable)" = n ]
  udp_event e_adjust_audio
  step "pure audio off: settings reloaded" wait_stat "line out audio enable: true"
  "$simctl" signal hdmi1 1280x720p60 audio=48000 >/dev/null
  for kv in "resolution: 1280x720" "encoding enable: true"; do
    step "pure audio off, new format: '$kv' ($(stats | tr '\n' ','))" wait_stat "$kv"
  done
  step "pure audio off: host B listened to its group" request pureoff
  set_param pure_audio_stream_enable y
  set_param line_out_1_mute y
  udp_event e_adjust_audio
  step "pure audio on: settings reloaded" wait_stat "line out audio enable: false"
  "$simctl" signal hdmi1 640x480p60 audio=48000 >/dev/null
  step "pure audio on, format back: 640x480" wait_stat "resolution: 640x480"
  step "pure audio on: host B listened to its group" request pureon

  # 7. A reselect while the input has just lost its signal, before a
  # detection pass saw it go: the sender goes, and the status says so at
  # the end of the rebuild (the new detector starts without a signal and
  # reports no change that would publish it).
  n=$(grep -c "detected a chang for user select the input" "$work/a.log")
  "$simctl" signal hdmi1 none >/dev/null
  udp_event E_RESELECT
  step "reselect without signal" wait_log "detected a chang for user select the input" $((n + 1))
  for kv in "hdmi in active: false" "resolution: 0x0" "encoding enable: false" "stream resolution: 0x0" \
            "video stream ip address: 0.0.0.0"; do
    step "reselect without signal: '$kv' ($(stats | tr '\n' ','))" wait_stat "$kv"
  done
  step "reselect without signal: vi no ($(status_key vi))" wait_key vi no
  step "reselect without signal: venc_big ($(status_key venc_big))" wait_key venc_big \
    "ip: 0.0.0.0, rc mode: vbr, bitrate: 20000 kbps, profile: hp"
  step "reselect without signal: streamip ($(tr '\n' ',' </var/tmpfs/streamip))" wait_streamip 0.0.0.0 0.0.0.0
  "$simctl" signal hdmi1 640x480p60 audio=48000 >/dev/null
  step "signal back after the reselect: encoding" wait_stat "encoding enable: true"

  # 8. SIGTERM.
  unwatch_program
  kill -TERM $pid
  wait $pid
  rc=$?
  step "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
  step "SIGTERM: the LED's last write darkens it ($(led_writes $pid | tail -1))" \
    [ "$(led_writes $pid | tail -1 | cut -d' ' -f1)" = 0x00000008 ]
  step "SIGTERM: the stream stops" request stopped

  # 9. The other inputs of model 8, each selected by the switch at start:
  # its picture encoded at its size, the audio from the line input, the
  # source written back, the stream on the wire.
  # The change log names YPbPr "ypbpb1".
  local row pos input timing size name logname
  for row in "2 vga 1024x768p60 1024x768 vga1 vga1" "3 ypbpr 720x480p60 720x480 ypbpr1 ypbpb1" \
             "4 cvbs pal 720x576 cvbs1 cvbs1"; do
    read -r pos input timing size name logname <<<"$row"
    "$simctl" pins set inswitch "$pos" >/dev/null
    "$simctl" signal "$input" "$timing" >/dev/null
    # Host B listens before the first datagram (the parameter sets) leaves.
    touch "$work/input_$input.req"
    wait_file "$work/input_$input.ready" 600 || return 1
    n=$(grep -c "^update edid success" "$work/a.log")
    "$prog" -t Corvel >"$work/$input.out" 2>&1 &
    pid=$!
    watch_program $pid "$work/$input.out" "$applog"
    step "$input: the switch's source" wait_log "change to source<$logname>, update edid"
    step "$input: written back" wait_log "^update edid success" $((n + 1))
    for kv in "hdmi in active: true" "resolution: $size" "encoding enable: true" "stream resolution: $size" \
              "video stream ip address: 224.16.0.5"; do
      step "$input: '$kv' ($(stats | tr '\n' ','))" wait_stat "$kv"
    done
    step "$input: source_select $name ($(param_of source_select))" eval '[ "$(param_of source_select)" = "$name" ]'
    step "$input: vi_select $name ($(status_key vi_select))" wait_key vi_select "$name"
    step "$input: ai_select LineIn ($(status_key ai_select))" wait_key ai_select LineIn
    step "$input: streamip" wait_streamip 224.16.0.5 224.48.0.5
    step "$input: host B receives the stream" wait_file "$work/input_$input.done" 1200
    unwatch_program
    kill -TERM $pid
    wait $pid
    rc=$?
    step "$input: SIGTERM, status 0 ($rc)" [ $rc = 0 ]
    "$simctl" signal "$input" none >/dev/null
  done
  "$simctl" pins set inswitch 1 >/dev/null

  # 10. The LED of models 7 and 10.
  "$prog" -t corvanXY >"$work/corvan.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/corvan.out" "$applog"
  # Past the signal set-up (the statistics answer), and a blink seen.
  for _ in $(polls 300); do [ -n "$(stats)" ] && [ "$(led_writes $pid | wc -l)" -ge 3 ] && break; sleep 0.1; done
  unwatch_program
  kill -TERM $pid
  wait $pid
  step "corvanXY: status 0" [ $? = 0 ]
  step "corvanXY: blinks ($(led_writes $pid | tr '\n' ','))" awk '
    NR == 2 && $1 != "0x00000000" { bad = 1 } NR == 2 { t = $2 }
    NR == 3 && ($1 != "0x00000008" || $2 - t < 1.1) { bad = 1 }
    END { exit bad || NR < 3 }' <(led_writes $pid)
  # Model 10 with "vga1" selected while the switch selects HDMI.
  set_param source_select vga1
  n=$(grep -c "^update edid success" "$work/a.log")
  "$prog" -t merion >"$work/merion.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/merion.out" "$applog"
  step "merion: the switch's source wins" wait_log "source<vga1> change to source<hdmi1>, update edid"
  step "merion: hdmi1 written back" wait_log "^update edid success" $((n + 1))
  step "merion: source_select ($(param_of source_select))" [ "$(param_of source_select)" = hdmi1 ]
  for _ in $(polls 200); do [ "$(led_writes $pid | wc -l)" -ge 1 ] && break; sleep 0.1; done
  step "merion: lit ($("$simctl" led get work))" [ "$("$simctl" led get work)" = "low lit" ]
  unwatch_program
  kill -TERM $pid
  wait $pid
  step "merion: status 0, dark after ($(led_writes $pid | tr '\n' ','))" \
    [ "$(led_writes $pid | cut -d' ' -f1 | tr '\n' ' ')" = "0x00000000 0x00000008 " ]
}

# Host B: a job for each request file host A makes.
host_b() {
  python3 -u -c '
import socket, struct, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("226.2.0.0", 10001))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton("226.2.0.0") + socket.inet_aton("0.0.0.0"))
with open(sys.argv[1], "a", buffering=1) as f:
    while True:
        f.write(s.recv(4096).rstrip(b"\0").decode().replace("\r\n", "|") + "\n")
' "$work/reports" &
  while [ ! -e "$work/done" ]; do
    if [ -e "$work/streams.req" ] && [ ! -e "$work/streams.done" ]; then
      "$cap" $group:12345 --strip 36 --out "$work/video.h264" --count 300 --seconds $((120 * wait_scale)) --ready "$work/video.ready" \
        >"$work/video.out" &
      local v=$!
      "$cap" $group:12346 --out "$work/audio.cap" --count 20 --seconds $((120 * wait_scale)) --ready "$work/audio.ready" >"$work/audio.out"
      wait $v
      touch "$work/streams.done"
    fi
    if [ -e "$work/switch.req" ] && [ ! -e "$work/switch.done" ]; then
      "$cap" $group:12345 --out "$work/idr.cap" --count 100000000 --seconds $((120 * wait_scale)) --ready "$work/idr.ready" \
        >/dev/null &
      local c=$!
      wait_file "$work/idr.ready"
      # TotalLength 48, CommandID 0x1000, SequenceID 0, Version 1, the source
      # numbers and Ready 0, SwitchSeq 7, TxName.Length 16 and the MAC.
      local msg='\x00\x00\x00\x30\x00\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x01'
      msg+='\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x1002000a000005'
      printf 'switchopt x Corvel-02000a000005:7:1' | socat -u - UDP4-DATAGRAM:226.2.0.1:4322
      printf "$msg" | socat -u - UDP4-DATAGRAM:226.2.0.0:4321
      # Once the marked datagram has left, some more for the capture.
      if wait_log "Send Spe I Frame <0xff>" 1 600; then
        local size
        size=$(stat -c %s "$work/idr.cap")
        for _ in $(polls 300); do [ "$(stat -c %s "$work/idr.cap")" -gt $((size + 100000)) ] && break; sleep 0.1; done
      fi
      kill -TERM $c
      wait $c
      touch "$work/switch.done"
    fi
    if [ -e "$work/nosignal.req" ] && [ ! -e "$work/nosignal.done" ]; then
      "$cap" $group:12345 --out "$work/nosig.cap" --count 100000000 --seconds $((300 * wait_scale)) --ready "$work/nosignal.ready" \
        >/dev/null &
      local c=$!
      # The report of the change (one that came after the request: a
      # reselect before reports the rebuild's no-input state too), then a
      # capture that stays empty for long.
      local seen
      seen=$(grep -c "hdmi in active: false" "$work/reports")
      wait_for "$work/reports" "hdmi in active: false" $((seen + 1)) 600
      local size=-1
      for _ in $(polls 600); do
        local now
        now=$(stat -c %s "$work/nosig.cap")
        [ "$now" = "$size" ] && break
        size=$now
        sleep 2
      done
      kill -TERM $c
      wait $c
      [ "$(grep -c "hdmi in active: false" "$work/reports")" -gt "$seen" ] && [ "$now" = "$size" ] &&
        touch "$work/nosignal.done"
    fi
    for job in input_vga input_ypbpr input_cvbs; do
      if [ -e "$work/$job.req" ] && [ ! -e "$work/$job.done" ]; then
        "$cap" $group:12345 --strip 36 --out "$work/$job.h264" --count 300 --seconds $((120 * wait_scale)) \
          --ready "$work/$job.ready" >"$work/$job.out"
        touch "$work/$job.done"
      fi
    done
    # Pure audio: silent for long while off, some datagrams once on.
    if [ -e "$work/pureoff.req" ] && [ ! -e "$work/pureoff.done" ]; then
      "$cap" $pagroup:12346 --out "$work/pureoff.cap" --count 1 --seconds 8 >"$work/pureoff.out"
      touch "$work/pureoff.done"
    fi
    if [ -e "$work/pureon.req" ] && [ ! -e "$work/pureon.done" ]; then
      "$cap" $pagroup:12346 --out "$work/pureon.cap" --count 20 --seconds $((60 * wait_scale)) >"$work/pureon.out"
      touch "$work/pureon.done"
    fi
    for job in resumed stopped; do
      if [ -e "$work/$job.req" ] && [ ! -e "$work/$job.done" ]; then
        "$cap" $group:12345 --out "$work/$job.cap" --count 20 --seconds 8 >"$work/$job.out"
        touch "$work/$job.done"
      fi
    done
    sleep 0.1
  done
}
host_main

in_host host_b --bridge "$bridge" --hostname b --addr 10.0.0.6/24 >"$work/b.log" 2>&1 &
b=$!
in_host host_a --bridge "$bridge" --hostname Corvel-02000a000005 --mac 02:00:0a:00:00:05 --board-kind encoderlite \
  --addr 10.0.0.5/24 >"$work/a.host" 2>&1
touch "$work/done"
wait $b
host_results "$work/a.result" "merion: status 0"

# The captured elementary streams: H.264 that decodes cleanly. A capture
# ends at a datagram count, so the last access unit may be cut short: each
# stream is taken up to the start of that unit.
cut_last_unit() {
python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
starts = [m.start() for m in re.finditer(b"\x00\x00\x01", data)]
last, previous = None, None
for s in starts:
    kind = data[s + 3] & 0x1F if s + 3 < len(data) else 0
    if kind in (7, 9) or (kind in (1, 5) and previous not in (6, 7, 8, 9)):
        last = s - 1 if s > 0 and data[s - 1] == 0 else s
    previous = kind
if last:
    open(sys.argv[1], "wb").write(data[:last])
PY
}
for row in "video 640 480" "input_vga 1024 768" "input_ypbpr 720 480" "input_cvbs 720 576"; do
  read -r name width height <<<"$row"
  cut_last_unit "$work/$name.h264"
  probe=$(ffprobe -v error -f h264 -show_entries stream=codec_name,width,height -of default=nw=1 "$work/$name.h264" 2>&1)
  for want in codec_name=h264 width=$width height=$height; do
    check "$name stream: ffprobe shows $want ($probe)" grep -qx "$want" <<<"$probe"
  done
  errors=$(ffmpeg -v error -f h264 -i "$work/$name.h264" -f null - 2>&1)
  check "$name stream decodes without a message ($errors)" test -z "$errors"
done
check "raw audio datagrams on 12346 ($(cat "$work/audio.out"))" grep -q '^kivcapture: [1-9][0-9]* datagrams' "$work/audio.out"
marks=$(python3 "$helper" marks "$work/idr.cap" | tr '\n' ' ')
check "switch: a marked datagram amid unmarked ones ($marks)" grep -q ' 255 ' <<<"$marks"
check "signal back: the stream resumes" grep -q '^kivcapture: [1-9][0-9]* datagrams' "$work/resumed.out"
check "pure audio off: no datagram on its group ($(cat "$work/pureoff.out"))" \
  grep -q '^kivcapture: 0 datagrams' "$work/pureoff.out"
check "pure audio on again: its group sends ($(cat "$work/pureon.out"))" \
  grep -q '^kivcapture: [1-9][0-9]* datagrams' "$work/pureon.out"
check "SIGTERM: no datagram after ($(cat "$work/stopped.out"))" grep -q '^kivcapture: 0 datagrams' "$work/stopped.out"
if [ "$failures" != 0 ]; then
  show_tails 40 a.result a.host b.log a.out reports
  grep -v "venc\|vpss\|ai <\|ao <" "$work/a.log" | tail -80 >&2
fi
finish
