#!/bin/bash
# encrec records onto a small USB disk that another writer fills while a
# recording is open, once on a FAT disk and once on an exFAT disk (their
# FUSE drivers refuse a write on a full disk with EPERM and ENOSPC; at the
# first refused write the free count, the stand-in's count of the FAT
# included, reads below 10 MB, so the count is what frees). Host
# "Pelvar-020000123456" (MAC 02:00:00:12:34:56, board kind encrec) runs encrec
# with HDMI1 at 1280x720p30 and transport "ts". For each disk:
# 1. Two older recordings (001, 002) on it; recording by hand writes 003.
# 2. The disk filled to its last blocks from outside: the recorder removes
#    001 and 002 and the recording goes on (in smaller files from then on).
# 3. Filled again: nothing is left to free, so whole buffers are dropped,
#    with one line a second at most; the program still answers.
# 4. The filler removed: the recording goes on again.
# 5. Idle: every recording on the disk ends at a whole 188-byte packet and
#    reads back in sync, and the largest is readable video.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
one_host_work encrecfull
export prog=$KIV_BUILD_DIR/pelvar/encrec
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
export mkusbimage=$KIV_SOURCE_DIR/platform/usbdisk/mkusbimage
export dir=/mnt/020000123456_REC

export applog=$work/a.log results=$work/a.result
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
# newest: "NUMBER SIZE" of the newest recording in the folder.
newest() {
  local f
  f=$(ls "$dir" 2>/dev/null | grep '^[0-9]*_1280x720\.mpg$' | sort -n | tail -1)
  [ -n "$f" ] && echo "$((10#${f%%_*})) $(size_of "$dir/$f")" || echo "0 0"
}
# recording BYTES: until the recording goes on by BYTES, in the newest file
# or in a newer one (a smaller size limit after a freeing rolls files over
# often). Bounded: 90 s.
recording() {
  local n0 s0 n s
  read -r n0 s0 <<<"$(newest)"
  for _ in $(polls 900); do
    read -r n s <<<"$(newest)"
    { [ "$n" -gt "$n0" ] || [ "$s" -ge $((s0 + $1)) ]; } && return 0
    sleep 0.1
  done
  echo "the recording stayed at $(newest) (from $n0 $s0)" >&2
  return 1
}
# fill NAME: another writer takes the disk's space up to its last blocks,
# while the program (pid $pid) is held stopped, so that none of the room the
# recorder then makes goes to that writer.
fill() {
  kill -STOP "$pid"
  dd if=/dev/zero of="/mnt/$1" bs=1M status=none 2>/dev/null
  dd if=/dev/zero of="/mnt/$1.tail" bs=4k status=none 2>/dev/null
  sync -f /mnt 2>/dev/null
  kill -CONT "$pid"
}
# whole_packets: every recording in the folder is a whole number of packets.
whole_packets() {
  local f bad=0
  for f in "$dir"/*.mpg; do
    [ $(($(size_of "$f") % 188)) = 0 ] || { echo "$f: $(size_of "$f") bytes" >&2; bad=1; }
  done
  return $bad
}
# in_sync: in every recording in the folder, each 188-byte packet starts
# with the sync byte 0x47.
in_sync() {
  python3 - "$dir"/*.mpg <<'PY'
import sys
bad = 0
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        data = f.read()
    off = next((i for i in range(0, len(data), 188) if data[i] != 0x47), None)
    if off is not None:
        print(f"{path}: no sync byte at {off} of {len(data)}", file=sys.stderr)
        bad = 1
sys.exit(bad)
PY
}
# codec_of FILE: the codec of its first video stream, as ffprobe reads it.
codec_of() { ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$1" 2>&1 | head -1; }
unmounted() {
  for _ in $(polls 300); do
    ! findmnt -n /mnt | grep -q fuse && ! pgrep -x fusefat >/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# drop_rate LINES SECONDS: LINES dropped-buffer lines in SECONDS (or one more).
drop_rate() { awk -v n="$1" -v s="$2" 'BEGIN { exit !(n >= 1 && n <= s + 1) }'; }

host_a() {
  encrec_log_conf "$work/a.log"
  printf '<CONFIGURATION><CHANNEL_1>%s%s</CHANNEL_1></CONFIGURATION>\n' \
    '<PARAM NAME="transport_type" TYPE="string">ts</PARAM>' '<PARAM NAME="venc_gop" TYPE="string">10</PARAM>' \
    >/usr/local/etc/param.xml
  "$simctl" signal hdmi1 1280x720p30 audio=48000 || return 1
  "$prog" -t Pelvar >"$work/a.out" 2>&1 &
  local pid=$! kind n=0 t0 lines
  watch_program $pid "$work/a.out" "$applog"
  step "started" wait_log "CreateStreamReadAndSender Transport Type <ts>"
  for kind in fat32 exfat; do
    n=$((n + 1))
    "$mkusbimage" "$work/$kind.img" 64M "$kind:60M" >/dev/null || return 1
    "$simctl" usb insert "$work/$kind.img" >/dev/null
    step "$kind: disk mounted" wait_log "Usb Device:" $n
    mkdir -p "$dir"
    head -c $((3 * 1024 * 1024)) /dev/zero >"$dir/001_1280x720.mpg"
    head -c $((3 * 1024 * 1024)) /dev/zero >"$dir/002_1280x720.mpg"
    asks setworkmode_record "ok,workmode is record"
    step "$kind: recording 003" recording 1000000

    # 2. Filled from outside: the older recordings make room.
    fill filler
    step "$kind: 001 removed" wait_log "remove file <$dir/001_1280x720.mpg>" 1 900
    step "$kind: 002 removed" wait_log "remove file <$dir/002_1280x720.mpg>" 1 900
    step "$kind: the recording goes on after the disk ran full ($(newest))" recording 2000000

    # 3. Full again, nothing left to free: buffers dropped, the program
    # still answers.
    fill filler2
    step "$kind: buffers dropped" wait_log "disk full, .* dropped" "$(($(grep -c "disk full, .* dropped" \
      "$work/a.log") + 1))" 900
    # The rate is taken over the span two more lines need: a loaded machine
    # codes slowly and fills a buffer to drop later, never sooner.
    t0=$(date +%s.%N)
    lines=$(grep -c "disk full, .* dropped" "$work/a.log")
    step "$kind: dropping goes on" wait_log "disk full, .* dropped" $((lines + 2)) 900
    lines=$(($(grep -c "disk full, .* dropped" "$work/a.log") - lines))
    span=$(awk -v t0="$t0" -v t="$(date +%s.%N)" 'BEGIN { printf "%.1f", t - t0 }')
    step "$kind: at most one line a second ($lines in $span s)" drop_rate "$lines" "$span"
    asks getworkmode record

    # 4. Room again: writing goes on.
    rm -f /mnt/filler /mnt/filler.tail /mnt/filler2 /mnt/filler2.tail
    step "$kind: writing again" wait_log "writing again" $n 900
    step "$kind: the recording goes on again ($(newest))" recording 1000000

    # 5. Idle: whole packets only.
    asks setworkmode_idle "ok,work mode is idle"
    step "$kind: every recording ends at a whole packet ($(ls -l "$dir" | tr '\n' ','))" whole_packets
    # The data written before the disk ran full reads back: every packet
    # starts with its sync byte (a lost cluster chain reads as zeros).
    step "$kind: every packet of every recording is in sync" in_sync
    local big
    big=$(ls -S "$dir"/*.mpg | head -1)
    step "$kind: ${big##*/}, the largest recording, is H.264 video ($(codec_of "$big"))" \
      eval '[ "$(codec_of "$big")" = h264 ]'
    # Status 0: the program unmounted within the removal's wait (generous:
    # on a loaded host it took over 30 s once).
    step "$kind: disk unmounted by the program" "$simctl" usb remove --wait 120
    step "$kind: disk unmounted" unmounted
  done
  unwatch_program
  kill -TERM $pid
  wait $pid
  local rc=$?
  step "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
}
host_main

in_host host_a --hostname Pelvar-020000123456 --mac 02:00:00:12:34:56 --board-kind encrec --addr 10.7.6.2/24 >"$work/a.host" 2>&1
host_results "$work/a.result" "^ok SIGTERM"
if [ "$failures" != 0 ]; then
  show_tails 40 a.result a.host a.out
  grep -v "venc\|vpss" "$work/a.log" | grep -i "record\|file\|space\|disk\|usb" | tail -60 >&2
fi
finish
