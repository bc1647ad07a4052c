#!/bin/bash
# The test stream source end to end: two hosts on a bridge. Host A (MAC
# 00:11:22:33:44:55) runs kivstreamtx with the HDMI input hearing 1 kHz and
# the microphone 440 Hz, first with the transport "ts", then "raw"; host B
# captures A's default HD group 224.19.68.85 with kivcapture.
# TS: ffprobe reads program 1 with 1920x1080 H.264 at 60 pictures a second
# and 48 kHz stereo LPCM, ffmpeg decodes it without a word, and the decoded
# audio holds both tones. Raw: raw video datagrams on port 12345 and
# 1956-byte mix datagrams on port 12346. In host A the MJPEG preview pieces
# on 127.0.0.1:20000 join into JPEG pictures of the preview size.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
source "$KIV_SOURCE_DIR/tests/programs/tscheck.sh"
two_host_work streamtx kx
export tx=$KIV_BUILD_DIR/tests/programs/kivstreamtx
export cap=$KIV_BUILD_DIR/tests/support/kivcapture
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
helper=$KIV_SOURCE_DIR/tests/support/streamcheck.py

# Host A, one transport: settings and audio sources, the source until host
# B has its capture (and, for ts, the MJPEG capture is done).
host_a() {
  local t=$1 pid mpid=
  # A short GOP: a loaded machine codes few pictures, and a capture must
  # hold key pictures.
  printf '<CONFIGURATION><CHANNEL_1><PARAM NAME="transport_type" TYPE="string">%s</PARAM>%s</CHANNEL_1></CONFIGURATION>\n' \
    "$t" '<PARAM NAME="venc_gop" TYPE="string">10</PARAM>' >/usr/local/etc/param.xml
  "$simctl" input set ai.0.source tone:1000 && "$simctl" input set ai.1.source tone:440 || return 1
  if [ "$t" = ts ]; then
    # Until ten pictures' pieces or, as a bound, a minute times the wait
    # scale: an instrumented source (three times) takes long to start and
    # codes the preview's one picture a second late.
    "$cap" 127.0.0.1:20000 --out "$work/mjpeg.cap" --count 60 --seconds $((60 * wait_scale)) \
      --ready "$work/mjpeg.ready" >/dev/null &
    mpid=$!
    wait_file "$work/mjpeg.ready" || return 1
  fi
  "$tx" >"$work/$t.a.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/$t.a.out"
  for _ in $(polls 600); do grep -q '^started' "$work/$t.a.out" && break; sleep 0.1; done
  touch "$work/$t.started"
  wait_file "$work/$t.done" 1800
  [ -n "$mpid" ] && wait $mpid
  unwatch_program
  kill -TERM $pid
  wait $pid
  echo $? >"$work/$t.a.rc"
}

# Host B, one transport: once A runs, a number of datagrams (a second or so
# of the stream on an idle machine; a loaded one codes fewer pictures a
# second and takes longer), within a bound.
host_b() {
  local t=$1
  wait_file "$work/$t.started" || return 1
  if [ "$t" = ts ]; then
    "$cap" 224.19.68.85:12345 --out "$work/ts.cap" --count 800 --seconds $((90 * wait_scale)) >/dev/null
  else
    "$cap" 224.19.68.85:12345 --out "$work/raw.video.cap" --count 200 --seconds $((60 * wait_scale)) >/dev/null &
    "$cap" 224.19.68.85:12346 --out "$work/raw.audio.cap" --count 50 --seconds $((60 * wait_scale)) >/dev/null
    wait
  fi
  touch "$work/$t.done"
}
host_main

in_host 'host_b ts; host_b raw' --bridge "$bridge" --hostname b --addr 10.7.0.3/24 \
  >"$work/b.log" 2>&1 &
b=$!
in_host 'host_a ts; host_a raw' --bridge "$bridge" --hostname a --mac 00:11:22:33:44:55 --addr 10.7.0.2/24 >"$work/a.log" 2>&1 ||
  { fail "host A ended early"; show_tails 30 a.log b.log; finish; }
wait $b
for t in ts raw; do
  check "$t: source started" grep -q '^started' "$work/$t.a.out"
  check "$t: source stops with status 0 on SIGTERM" [ "$(cat "$work/$t.a.rc" 2>/dev/null)" = 0 ]
  check "$t: source's shut-down line" grep -q "the Process Run Over." "$work/$t.a.out"
done

# TS: the program as ffprobe and ffmpeg see it.
python3 "$helper" ts "$work/ts.cap" "$work/hd.ts" || fail "no TS deliveries captured"
check_ts ts "$work/hd.ts" program_id=1 codec_name=h264 width=1920 height=1080 \
  codec_name=pcm_bluray sample_rate=48000 channels=2
check_picture_rate ts "$work/hd.ts" 60
ffmpeg -nostdin -v fatal -i "$work/hd.ts" -map 0:a -f s16le -ac 2 -ar 48000 "$work/audio.pcm" ||
  fail "ts: audio not decoded"
# Both tones stand far (over 20 dB) above frequencies that no source plays.
# (Their balance is left alone: on a loaded machine the inputs drop frames
# each on its own, and a dropped microphone frame leaves HDMI unmixed.)
tones=$(python3 "$helper" tones "$work/audio.pcm" 1000 440 700 1500)
check "ts: both tones in the audio ($tones)" awk '
  $1 == 1000 { a = $2 } $1 == 440 { b = $2 } $1 == 700 || $1 == 1500 { if ($2 > off) off = $2 }
  END { exit !(a > 100 * off && b > 100 * off && a > 0 && b > 0) }' <<<"$tones"

# MJPEG pieces joined in order are JPEG pictures of the preview size.
n=$(python3 "$helper" jpeg "$work/mjpeg.cap" "$work/preview.mjpeg")
check "mjpeg: pictures joined ($n)" [ "${n:-0}" -ge 5 ]
probe=$(ffprobe -v error -show_entries stream=codec_name,width,height -of default=nw=1 "$work/preview.mjpeg" 2>&1)
for want in codec_name=mjpeg width=360 height=288; do
  check "mjpeg: ffprobe shows $want" grep -qx "$want" <<<"$probe"
done

# Raw: video datagrams (content kind 5, variant 2, 1920x1080) and the mix.
video=$(python3 "$helper" raw "$work/raw.video.cap")
check "raw: only raw video datagrams on 12345 ($video)" \
  awk '{ n++; if ($3 != 5 || $4 != 2 || $5 != 1920 || $6 != 1080) bad = 1 } END { exit !(n == 1 && !bad && $1 >= 3) }' \
  <<<"$video"
audio=$(python3 "$helper" raw "$work/raw.audio.cap")
check "raw: only 1956-byte mix datagrams on 12346 ($audio)" \
  awk '{ n++; if ($2 != 1956 || $3 != 4) bad = 1 } END { exit !(n == 1 && !bad && $1 >= 5) }' <<<"$audio"
show_tails 20 a.log b.log ts.a.out raw.a.out
finish
