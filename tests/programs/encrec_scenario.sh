#!/bin/bash
# encrec as an appliance, one run: host A "Pelvar-020000123456" (MAC
# 02:00:00:12:34:56, board kind encrec) runs encrec with HDMI1 at 1280x720p30
# with audio, a 1080p60 sink on the output, transport "ts", a standby time-out
# of 5 s with hex RS-232 commands and a pty at "/dev/ttyAMA1"; host B, on the
# same bridge, captures the stream when A asks. The board is driven with
# simctl, the local port (127.0.0.1:1234) with datagrams.
# 1. Recording by hand: refused without a disk; with a FAT disk "REC" on the
#    output; after ten seconds a protected source shows "HDCP", the stream
#    goes on but nothing more is recorded; back to idle, the disk removed, the
#    image holds "020000123456_REC/001_1280x720.mpg": H.264 1280x720 and
#    LPCM, the ten seconds recorded, from a key frame.
# 2. Playback of that recording: bars and "PLAY" on the output; paused, the
#    output stands still and the play mode says so; idle again, the stream is
#    back on the wire.
#    a. The disk pulled during playback: back to idle.
#    b. "record_mode" switched to "auto" during playback: the disk already in
#       records nothing, in playback or idle, until it is inserted again.
# 3. "record_mode" "auto": inserting the disk starts recording, removing it
#    stops it; inserted again, it records up to the end.
# 4. A kivconfig import that sets the line-out level to 20 reaches the DA.
# 5. No signal: the no-signal picture, the countdown, the sink put to
#    standby (CEC 0x36 on both front-end registers, the RS-232 bytes, the
#    output off); the signal back wakes it (0x0D, the power-on bytes, the
#    output on).
# 6. SIGTERM while recording: status 0; the recording folder is intact, the
#    file being recorded readable.
# 7. Started again with the disk in and "record_mode" "auto": it records at
#    once.
# 8. SIGKILL while recording, the mount and its driver left behind and in
#    use by a reader killed just after the restart; started again with the
#    disk still in, beside eight busy processes: it records again within
#    10 s, in the next file; the files closed before the kill are unchanged,
#    and at the end fsck.vfat calls the disk clean.
# Every "simctl usb remove" ends with status 0: the program let go of the
# disk in time, also when it was pulled during playback or recording.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
two_host_work encrecscen ke
export prog=$KIV_BUILD_DIR/pelvar/encrec
export cap=$KIV_BUILD_DIR/tests/support/kivcapture
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
export kivconfig=$KIV_BUILD_DIR/tools/kivconfig/kivconfig
export mkusbimage=$KIV_SOURCE_DIR/platform/usbdisk/mkusbimage
export sinkedid=$KIV_SOURCE_DIR/scripts/sinkedid.py
export helper=$KIV_SOURCE_DIR/tests/support/avcheck.py
export group=224.18.52.86
export rec=020000123456_REC/001_1280x720.mpg
export MTOOLS_SKIP_CHECK=1

export applog=$work/a.log results=$work/a.result

# Host B: a capture of the HD group for each request file A makes; beside
# them, the whole stream from "capw.req" until "capw.stop".
host_b() {
  local n=1 w=
  while [ ! -e "$work/done" ]; do
    if [ -z "$w" ] && [ -e "$work/capw.req" ]; then
      "$cap" $group:12345 --out "$work/capw.cap" --count 10000000 --seconds $((300 * wait_scale)) >"$work/capw.out" &
      w=$!
    fi
    if [ -n "$w" ] && [ -e "$work/capw.stop" ] && [ ! -e "$work/capw.done" ]; then
      kill -TERM "$w"
      wait "$w"
      touch "$work/capw.done"
    fi
    if [ -e "$work/cap$n.req" ]; then
      "$cap" $group:12345 --out "$work/cap$n.cap" --count 50 --seconds $((30 * wait_scale)) >"$work/cap$n.out"
      touch "$work/cap$n.done"
      n=$((n + 1))
    fi
    sleep 0.1
  done
}

# capture N: host B captures the stream; true when datagrams came.
capture() {
  touch "$work/cap$1.req"
  wait_file "$work/cap$1.done" 600 && grep -q '^kivcapture: [1-9][0-9]* datagrams' "$work/cap$1.out"
}
# text_of NAME: "count left right" of the REC/PLAY line on a saved picture.
text_of() { python3 "$helper" text "$work/$1.png"; }
# wait_text NAME MIN: until the saved output's REC/PLAY line is at least MIN
# pixels wide; prints its "count left right".
wait_text() {
  local t
  for _ in $(polls 60); do
    save "$1" && t=$(text_of "$1") && [ $(($(cut -d' ' -f3 <<<"$t") - $(cut -d' ' -f2 <<<"$t"))) -ge "$2" ] &&
      { echo "$t"; return 0; }
    sleep 0.5
  done
  echo "${t:-none}"
  return 1
}
# duration FILE: seconds between the first and the last video time stamp.
duration() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" 2>/dev/null |
    awk -F, '$1 ~ /^[0-9.]+$/ { if (n++ == 0 || $1 < lo) lo = $1; if ($1 > hi) hi = $1 } END { printf "%.2f\n", hi - lo }'
}
media() { "$simctl" media show 2>/dev/null | grep -A3 '^outputs' | grep 'device 1:'; }
# The disk's file system is gone and its driver has written everything.
# closed_on_disk: until the program holds no file on the disk (bounded).
closed_on_disk() {
  for _ in $(polls 100); do
    ! ls -l "/proc/$pid/fd" 2>/dev/null | grep -q ' /mnt/' && return 0
    sleep 0.1
  done
  return 1
}
unmounted() {
  for _ in $(polls 300); do
    [ ! -e "/mnt/${rec%/*}" ] && ! pgrep -x fusefat >/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# What the program wrote on the RS-232 line so far, in hex.
uart_bytes() { od -An -v -tx1 "$work/uart" | tr -d ' \n'; }
# wait_uart HEX: until what the line holds begins with HEX (bounded).
wait_uart() {
  for _ in $(polls 200); do [[ $(uart_bytes) == "$1"* ]] && return 0; sleep 0.1; done
  echo "line: $(uart_bytes), want $1" >&2
  return 1
}
# pull: the disk unplugged; status 0 once nothing mounted or open holds it,
# within 20 s (a player on two loaded cores took 9 s to close its file).
pull() { "$simctl" usb remove --wait $((20 * wait_scale)) >/dev/null; }
# sums: the checksums of the recordings 001 to 003.
sums() { (cd "/mnt/${rec%/*}" && md5sum 001_1280x720.mpg 002_1280x720.mpg 003_1280x720.mpg); }
# listening PID: the uevent socket of program PID (bound to its pid) is open.
listening() { awk -v p="$1" '$2 == 15 && $3 == p { f = 1 } END { exit !f }' /proc/net/netlink; }
# wait_grown FILE: until FILE holds something (bounded).
wait_grown() { for _ in $(polls 300); do [ -s "$1" ] && return 0; sleep 0.1; done; return 1; }
# The bus write log's newest sequence number; the front end's writes of
# "REG VALUE" after a sequence number.
i2c_seq() { "$simctl" i2c log 0 2>/dev/null | awk 'END { print $1 + 0 }'; }
fe_writes() { "$simctl" i2c log 0 2>/dev/null | awk -v s="$1" -v w=" 0x64 W $2\$" '$1 > s && $0 ~ w' | wc -l; }
# cec_both SEQ OPCODE: the opcode written to the HDMI and the HDBT register.
cec_both() { [ "$(fe_writes "$1" "01 $2")" -ge 1 ] && [ "$(fe_writes "$1" "02 $2")" -ge 1 ]; }

host_a() {
  encrec_log_conf "$work/a.log"
  local p='' kv
  # A key picture every ten: a recording starts at one, also on a loaded
  # machine that encodes only a few pictures a second.
  for kv in transport_type=ts venc_gop=10 standby_timeout_s=5 rs232_hex_cmd_enable=y "rs232_standby_cmd=AA 01 FF" \
            "rs232_poweron_cmd=AA 01 00" rs232_param=9600-8n1; do
    p+="<PARAM NAME=\"${kv%%=*}\" TYPE=\"string\">${kv#*=}</PARAM>"
  done
  printf '<CONFIGURATION><CHANNEL_1>%s</CHANNEL_1></CONFIGURATION>\n' "$p" >/usr/local/etc/param.xml
  python3 "$helper" uart /dev/ttyAMA1 "$work/uart" &
  wait_file /dev/ttyAMA1 || return 1
  "$simctl" signal hdmi1 1280x720p30 audio=48000 || return 1
  python3 "$sinkedid" "$work/sink.edid" && "$simctl" hdmi plug 0 "$work/sink.edid" || return 1
  "$prog" -t Pelvar >"$work/a.out" 2>&1 &
  local pid=$! t
  watch_program $pid "$work/a.out" "$applog"
  step "started" wait_log "CreateStreamReadAndSender Transport Type <ts>"

  # 1. Recording by hand.
  asks setworkmode_record "fail,workmode is idle, no u-disk"
  "$mkusbimage" "$work/disk.img" 64M fat32:60M >"$work/disk.layout" || return 1
  "$simctl" usb insert "$work/disk.img" >/dev/null
  step "disk mounted" wait_log "Usb Device:"
  asks setworkmode_record "ok,workmode is record"
  local t0
  t0=$(date +%s.%N)
  # What the encoder sends from here on, to compare the recording with, and
  # the chunks the recorder has no buffer for meanwhile.
  touch "$work/capw.req"
  local nobuf
  nobuf=$(count_log "freeList no buf")
  t=$(wait_text rec 10); step "REC on the output ($t)" [ $? = 0 ]
  local rec_width=$(($(cut -d' ' -f3 <<<"$t") - $(cut -d' ' -f2 <<<"$t")))
  # Ten seconds of recording (the step's own span: the recorder holds large
  # blocks, so the file on the disk lags behind).
  while awk -v t0="$t0" -v t="$(date +%s.%N)" 'BEGIN { exit !(t - t0 < 10) }'; do sleep 0.2; done
  local prot
  prot=$(count_log "set EPF011 hdcp enable <0> ok")
  "$simctl" signal hdmi1 1280x720p30 audio=48000 hdcp
  # "HDCP" is a letter wider than "REC".
  t=$(wait_text hdcp $((rec_width * 6 / 5))); step "HDCP on the output ($t, REC $rec_width wide)" [ $? = 0 ]
  # The stream goes on, marked protected once the front end is told (the
  # last thing before the senders are). Whether the recording stopped is
  # read from the file at the end (the recorder holds large blocks before it
  # writes them, so the file's size says little here).
  step "HDCP: the front end told" wait_log "set EPF011 hdcp enable <0> ok" $((prot + 1))
  step "HDCP: the stream goes on" capture 1
  touch "$work/capw.stop"
  step "HDCP: the stream since the request captured" wait_file "$work/capw.done" 600
  echo $(($(count_log "freeList no buf") - nobuf)) >"$work/rec.nobuf"
  asks setworkmode_idle "ok,work mode is idle"
  "$simctl" signal hdmi1 1280x720p30 audio=48000
  step "disk unmounted by the program" pull
  step "disk unmounted" unmounted
  local off
  off=$(awk '{ print $3 }' "$work/disk.layout")
  mcopy -n -i "$work/disk.img@@$off" "::/$rec" "$work/rec.mpg"
  step "the image holds $rec" [ -s "$work/rec.mpg" ]

  # 2. Playback.
  "$simctl" usb insert "$work/disk.img" >/dev/null
  step "disk mounted again" wait_log "Usb Device:" 2
  asks setworkmode_playback "ok,workmode is playback"
  step "playing the recording" wait_log "open file <.*001_1280x720.mpg> to replay succ"
  t=$(wait_text play 10); step "PLAY on the output ($t)" [ $? = 0 ]
  for _ in $(polls 60); do save play && python3 "$helper" bars "$work/play.png" >/dev/null && break; sleep 0.5; done
  step "the recording's bars on the output" python3 "$helper" bars "$work/play.png"
  asks playcontrol_pause ok
  asks getplaymode pause
  step "paused: pause line" wait_log "replay, pause"
  # A picture already on its way to the output when the pause was logged may
  # still replace the one shown (on a loaded machine, a second later): the
  # output stands still once two saves a second apart agree, which a player
  # that goes on playing never gives.
  local still=1
  save pause1
  for _ in $(polls 10); do
    sleep 1 # the span over which the picture must not change
    save pause2
    [ "$(ffmpeg -v error -i "$work/pause1.png" -f md5 - 2>&1)" = \
      "$(ffmpeg -v error -i "$work/pause2.png" -f md5 - 2>&1)" ] && { still=0; break; }
    mv "$work/pause2.png" "$work/pause1.png"
  done
  step "paused: the output stands still" [ "$still" = 0 ]
  asks setworkmode_idle "ok,workmode is idle"
  step "idle: the stream is back" capture 2
  # The stream is back at once; the player closes its file within its
  # pause step (a second). A stick pulled before would stay mounted.
  step "idle: the recording closed" closed_on_disk
  # Status 0: the program unmounted within the removal's wait.
  step "disk unmounted again by the program" pull
  step "disk unmounted again" unmounted

  # 2a. The disk pulled during playback, "record_mode" still "manual": the
  # program goes back to idle. The player holds its file open until it sees
  # the disk go; the removal waits for that.
  local played
  "$simctl" usb insert "$work/disk.img" >/dev/null
  step "pull in playback: disk mounted" wait_log "Usb Device:" 3
  played=$(grep -c "open file <.*001_1280x720.mpg> to replay succ" "$work/a.log")
  asks setworkmode_playback "ok,workmode is playback"
  step "pull in playback: playing" wait_log "open file <.*001_1280x720.mpg> to replay succ" $((played + 1))
  local idled
  idled=$(grep -c "^stop record:ok,workmode is idle" "$work/a.log")
  pull &
  local remover=$! rc
  step "pull in playback: the program stops playback" wait_log "^stop record:ok,workmode is idle" $((idled + 1))
  asks getworkmode idle
  wait $remover
  rc=$?
  step "pull in playback: unplugged with status 0 ($rc)" [ $rc = 0 ]
  step "pull in playback: disk unmounted" unmounted

  # 2b. "record_mode" switched to "auto" during playback: the disk already
  # in records nothing, not even once the program is idle; only its next
  # insertion does (step 3, whose first insertion is that one).
  "$simctl" usb insert "$work/disk.img" >/dev/null
  step "auto in playback: disk mounted" wait_log "Usb Device:" 4
  played=$(grep -c "open file <.*001_1280x720.mpg> to replay succ" "$work/a.log")
  asks setworkmode_playback "ok,workmode is playback"
  step "auto in playback: playing" wait_log "open file <.*001_1280x720.mpg> to replay succ" $((played + 1))
  set_param record_mode auto
  udp_event e_reselect
  # The player takes the new settings up between files: "next" ends the
  # file, and it reloads before it opens the next one.
  asks playcontrol_next ok
  step "auto in playback: settings reloaded" wait_log "open file <.*001_1280x720.mpg> to replay succ" $((played + 2))
  local recs
  recs=$(grep -c "^start record:" "$work/a.log")
  sleep 2 # the span over which the main loop (a pass each 200 ms) sees "auto" in playback
  asks setworkmode_idle "ok,workmode is idle"
  step "auto in playback: idle: the recording closed" closed_on_disk
  sleep 2 # the span over which nothing may start recording
  asks getworkmode idle
  step "auto in playback: no recording started ($(grep "^start record:" "$work/a.log" | tail -1))" \
    [ "$(grep -c "^start record:" "$work/a.log")" = "$recs" ]
  step "auto in playback: no new file ($(ls "/mnt/${rec%/*}" | tr '\n' ' '))" \
    [ "$(ls "/mnt/${rec%/*}")" = "${rec#*/}" ]
  step "auto in playback: disk unmounted by the program" pull
  step "auto in playback: disk unmounted" unmounted

  # 3. Automatic recording.
  set_param record_mode auto
  local n
  n=$(grep -c "detected a change for user select the input" "$work/a.log")
  udp_event e_reselect
  step "reselect" wait_log "detected a change for user select the input" $((n + 1))
  # The main loop's own record and stop lines, counted from here (the
  # reselect in auto mode without a disk already stops).
  local started stopped lazy
  started=$(grep -c "^start record:ok,workmode is record" "$work/a.log")
  "$simctl" usb insert "$work/disk.img" >/dev/null
  step "auto: inserting starts recording" wait_log "^start record:ok,workmode is record" $((started + 1))
  step "auto: it records" wait_grown "/mnt/${rec%/*}/002_1280x720.mpg"
  stopped=$(grep -c "^stop record:ok,work mode is idle" "$work/a.log")
  lazy=$(grep -c "unmounting it lazily" "$work/a.log")
  # The recorder closes its file once the disk goes, the program unmounts.
  step "auto: pulled during recording, unplugged with status 0" pull
  step "auto: removing stops it" wait_log "^stop record:ok,work mode is idle" $((stopped + 1))
  # The main loop stops as soon as the disk is leaving, not once it is
  # unmounted: the unmount never waits out the open file.
  step "auto: pulled during recording: stopped with no lazy unmount" \
    [ "$(grep -c "unmounting it lazily" "$work/a.log")" = "$lazy" ]
  step "auto: pulled during recording: disk unmounted" unmounted
  # In again: it records through the steps below up to the end.
  "$simctl" usb insert "$work/disk.img" >/dev/null
  step "auto: inserting again starts recording" wait_log "^start record:ok,workmode is record" $((started + 2))
  step "auto: it records again" wait_grown "/mnt/${rec%/*}/003_1280x720.mpg"

  # 4. The line-out level through kivconfig (unity, 0 dB, is 0x06 there).
  da() { "$simctl" chip dump cs4272-da 2>/dev/null | awk '$1 == "00:" { print $6, $7 }'; }
  step "DA 0x04/0x05 before the import ($(da))" [ "$(da)" = "06 06" ]
  "$kivconfig" -e -x "$work/export.xml" >/dev/null 2>&1
  sed -i '/<ID>P301</,/<Value>/ s|<Value>[^<]*<|<Value>20<|' "$work/export.xml"
  "$kivconfig" -i -x "$work/export.xml" >"$work/import.out" 2>&1
  for _ in $(polls 100); do [ "$(da)" = "00 00" ] && break; sleep 0.1; done
  step "import: DA 0x04/0x05 at 0x00 ($(da))" [ "$(da)" = "00 00" ]

  # 5. No signal and standby.
  local seq
  seq=$(i2c_seq)
  local sent
  sent=$(uart_bytes)
  "$simctl" signal hdmi1 none
  step "no-signal information" wait_log "display osd fix info on hdmi"
  # The picture follows the line, later on a loaded machine.
  for _ in $(polls 60); do save nosignal && python3 "$helper" nosignal "$work/nosignal.png" >/dev/null && break; sleep 0.5; done
  step "no-signal picture" python3 "$helper" nosignal "$work/nosignal.png"
  step "countdown" wait_log "standby time line <Standby within 1 seconds>"
  step "standby bytes on the line" wait_uart "${sent}aa01ff"
  step "CEC standby on both registers" cec_both $seq 36
  for _ in $(polls 100); do media | grep -q disabled && break; sleep 0.1; done
  step "output off ($(media))" grep -q disabled <<<"$(media)"
  sent=$(uart_bytes)
  seq=$(i2c_seq)
  "$simctl" signal hdmi1 1280x720p30 audio=48000
  step "power-on bytes on the line" wait_uart "${sent}aa0100"
  step "CEC power-on on both registers" cec_both $seq 0d
  for _ in $(polls 200); do media | grep -q enabled && break; sleep 0.1; done
  step "output on ($(media))" grep -q enabled <<<"$(media)"

  # 6. SIGTERM while recording: the recorder closes its file first.
  unwatch_program
  kill -TERM $pid
  wait $pid
  local rc=$?
  step "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
  # With the program gone nobody unmounts: the test does, so the disk's
  # driver writes everything into the image.
  while findmnt -n -o FSTYPE /mnt | tail -1 | grep -q fuse; do umount /mnt || break; done
  step "disk unmounted at the end" unmounted
  step "disk unplugged at the end" pull

  # 7. Started again with the disk in and "record_mode" "auto": it records
  # at once, without an insertion.
  "$simctl" usb insert "$work/disk.img" >/dev/null
  local begun
  begun=$(grep -c "CreateStreamReadAndSender Transport Type <ts>" "$work/a.log")
  started=$(grep -c "^start record:ok,workmode is record" "$work/a.log")
  "$prog" -t Pelvar >>"$work/a.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/a.out" "$applog"
  step "restart: started" wait_log "CreateStreamReadAndSender Transport Type <ts>" $((begun + 1))
  step "restart with the disk in: recording starts" wait_log "^start record:ok,workmode is record" $((started + 1))
  step "restart with the disk in: it records" wait_grown "/mnt/${rec%/*}/004_1280x720.mpg"

  # 8. SIGKILL while recording: the mount and its FUSE driver outlive the
  # program, here still in use by a reader of an older recording that is
  # killed in turn just after the restart. Started again beside eight busy
  # processes, the program waits for the mount to come free, takes it off,
  # mounts once the old driver has ended, and records within 10 s.
  local before busy=() t0 reader
  before=$(sums)
  sh -c 'exec 3<"$1" && exec sleep 600' reader "/mnt/${rec%/*}/001_1280x720.mpg" &
  reader=$!
  unwatch_program
  kill -KILL $pid
  wait $pid
  for _ in 1 2 3 4 5 6 7 8; do
    sh -c 'while :; do :; done' &
    busy+=($!)
  done
  started=$(grep -c "^start record:ok,workmode is record" "$work/a.log")
  t0=$SECONDS
  "$prog" -t Pelvar >>"$work/a.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/a.out" "$applog"
  # The reader goes once the new detector listens (its uevent socket, bound
  # to the program's pid, is there just before its first unmount).
  step "restart after SIGKILL: the detector listens" poll_within 300 listening $pid
  kill -KILL $reader
  wait $reader 2>/dev/null
  step "restart after SIGKILL, loaded: recording starts within 10 s" \
    wait_log "^start record:ok,workmode is record" $((started + 1)) 100
  note "restart after SIGKILL, loaded: recording again after $((SECONDS - t0)) s"
  kill "${busy[@]}"
  wait "${busy[@]}" 2>/dev/null
  step "restart after SIGKILL: it records in the next file" wait_grown "/mnt/${rec%/*}/005_1280x720.mpg"
  step "restart after SIGKILL: one FUSE driver ($(pgrep -c -x fusefat))" [ "$(pgrep -c -x fusefat)" = 1 ]
  step "restart after SIGKILL: the files closed before the kill unchanged" eval '[ "$(sums)" = "$before" ]'
  unwatch_program
  kill -TERM $pid
  wait $pid
  rc=$?
  step "restart: SIGTERM: status 0 ($rc)" [ $rc = 0 ]
  while findmnt -n -o FSTYPE /mnt | tail -1 | grep -q fuse; do umount /mnt || break; done
  step "restart: disk unmounted at the end" unmounted
  step "restart: disk unplugged at the end" pull
}
host_main

in_host host_b --bridge "$bridge" --hostname b --addr 10.7.5.3/24 >"$work/b.log" 2>&1 &
b=$!
in_host host_a --bridge "$bridge" --hostname Pelvar-020000123456 --mac 02:00:00:12:34:56 --board-kind encrec \
  --addr 10.7.5.2/24 >"$work/a.host" 2>&1
touch "$work/done"
wait $b
host_results "$work/a.result" "restart: disk unmounted"

# The recording: H.264 1280x720 and LPCM, about ten seconds, from a key frame.
probe=$(ffprobe -v error -show_entries stream=codec_name,width,height -of default=nw=1 "$work/rec.mpg" 2>&1)
for want in codec_name=h264 width=1280 height=720 codec_name=pcm_bluray; do
  check "recording: ffprobe shows $want" grep -qx "$want" <<<"$probe"
done
# The recording's video time stamps (90 kHz, 33 bits), in order, as ffprobe
# prints them (awk would print those above 2^31 with six digits).
ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 "$work/rec.mpg" 2>/dev/null |
  awk -F, '$1 ~ /^[0-9]+$/ { print $1 }' | sort -n >"$work/rec.pts"
# Nothing recorded once the source was protected: the last video time stamp
# of the file comes before the first of the stream host B received after
# "HDCP" was shown.
last=$(tail -1 "$work/rec.pts")
last=${last:-0}
first=$(python3 "$helper" pts "$work/cap1.cap")
check "HDCP: the recording stops before the stream received then ($last < $first)" \
  awk -v a="$last" -v b="$first" 'BEGIN { exit !(a > 0 && b > 0 && a < b) }'
# The recording holds what the encoder sent between the request and the
# protected source, as the stream captured over that span shows ("type pts
# protected" per output): it begins at the latest with the first key
# picture sent after the request, holds every picture sent from its first to
# its last, and ends with the last pictures sent before the source turned
# protected. The span is compared in the stream's own pictures, not in
# seconds: a loaded machine encodes late, and what was captured ten seconds
# before the source turned protected may be sent only after it. A recorder
# whose writer falls behind drops a chunk it has no buffer for, and says so
# ("TsBufPush, freeList no buf"): a picture may be missing for each.
python3 "$helper" outputs "$work/capw.cap" >"$work/capw.outputs"
n=$(wc -l <"$work/rec.pts")
nobuf=$(cat "$work/rec.nobuf" 2>/dev/null)
recfirst=$(head -1 "$work/rec.pts")
keyfirst=$(awk '$1 != 1 && $1 != 4 { other = 1 } other && $1 == 1 { print $2; exit }' "$work/capw.outputs")
check "recording: begins by the first key picture sent after the request (${recfirst:-none} <= ${keyfirst:-none}, $n pictures)" \
  awk -v a="${recfirst:-0}" -v b="${keyfirst:-0}" 'BEGIN { exit !(a > 0 && b > 0 && a <= b) }'
awk -v lo="${recfirst:-0}" -v hi="$last" 'NR == FNR { rec[$1] = 1; next }
  $1 >= 1 && $1 <= 3 && $3 == 0 && $2 >= lo && $2 <= hi && !($2 in rec) { print $2 }' \
  "$work/rec.pts" "$work/capw.outputs" >"$work/rec.missing"
missing=$(wc -l <"$work/rec.missing")
check "recording: holds every picture sent over its span ($missing missing, ${nobuf:-?} chunks without a buffer)" \
  [ "$missing" -le "${nobuf:--1}" ]
# The senders mark the stream protected a moment after the recorder stops
# (the output's HDCP line and the front end come between): the last few
# pictures sent unmarked may be missing (one in the runs seen, also on a
# loaded machine), never more than a group of pictures (10), besides those
# dropped for want of a buffer.
protfirst=$(awk '$1 >= 1 && $1 <= 3 && $3 == 1 { print $2; exit }' "$work/capw.outputs")
after=$(awk -v hi="$last" '$1 >= 1 && $1 <= 3 && $3 == 0 && $2 > hi' "$work/capw.outputs" | wc -l)
check "recording: ends before the first picture sent protected ($last < ${protfirst:-none})" \
  awk -v a="$last" -v b="${protfirst:-0}" 'BEGIN { exit !(a > 0 && b > 0 && a < b) }'
check "recording: ends with the pictures sent before the protection ($after sent unprotected after it)" \
  [ "$after" -le $((10 + ${nobuf:-0})) ]
key=$(ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -read_intervals %+#1 -of csv=p=0 "$work/rec.mpg")
check "recording starts with a key frame ($key)" [ "$key" = 1 ]
# The folder after the automatic recordings and SIGTERM: intact, the one
# SIGTERM ended included, and the restart's.
listing=$(mdir -b -i "$work/disk.img@@$(awk '{ print $3 }' "$work/disk.layout")" ::/020000123456_REC 2>&1)
for n in 001 002 003 004 005; do
  check "folder holds $n after the end ($listing)" grep -q "${n}_1280x720.mpg" <<<"$listing"
done
mcopy -n -i "$work/disk.img@@$(awk '{ print $3 }' "$work/disk.layout")" "::/${rec%/*}/003_1280x720.mpg" \
  "$work/last.mpg" 2>/dev/null
d=$(duration "$work/last.mpg")
check "the recording SIGTERM ended is readable video ($d s)" awk -v d="$d" 'BEGIN { exit !(d > 0) }'
# The FAT after a program killed with the disk mounted and restarted on it.
dd if="$work/disk.img" of="$work/disk.part" bs=1M skip=1 count=60 status=none
fsckout=$(fsck.vfat -n "$work/disk.part" 2>&1)
rc=$?
check "fsck.vfat -n: the disk is clean ($rc: $(tr '\n' ' ' <<<"$fsckout" | cut -c1-300))" [ $rc = 0 ]
if [ "$failures" != 0 ]; then
  # A picture missing from the recording: which, the recording's time
  # stamps around the first, and what the recorder logged of its buffers
  # and writes.
  if [ -s "$work/rec.missing" ]; then
    echo "== pictures missing from the recording: $(head -5 "$work/rec.missing" | tr '\n' ' ')"
    awk -v m="$(head -1 "$work/rec.missing")" '$1 > m - 30000 && $1 < m + 30000' "$work/rec.pts" | tr '\n' ' '
    echo
    grep -E "TsBufPush|ts buf|write len|lost|dropped|rewrite|truncate|reopen" "$work/a.log" | head -20
  fi >&2
  show_tails 40 a.result a.host b.log a.out a.log
fi
finish
