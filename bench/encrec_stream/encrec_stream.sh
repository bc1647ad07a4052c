#!/bin/bash
# encrec_stream [SECONDS]: encrec streaming TS from a synthetic 1920x1080,
# 60 fps, 20 Mbit/s source (board input "venc.0.source" "synthetic", so the
# stand-in's own coding costs nothing; preview and MJPEG off) in the
# appliance host, a second host on a bridge receiving it. Prints the
# capture-to-wire latency (the frame's time stamp in the header against its
# first datagram's arrival on the second host, median and 99th percentile, in
# ms and in frame times) and encrec's CPU time per streamed second, next to
# the CPU per second of `ffmpeg -re -c copy -f mpegts` sending an H.264
# stream of the same size, rate and bit rate (made with ffmpeg first) to a
# group from the same host in the same run, and the ratio ours / ffmpeg.
# SECONDS (default 20) is the length of each measured window. Run as root,
# after building the target encrec_stream.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${KIV_BUILD_DIR:-$top/build}
seconds=${1:-20}
source "$top/tests/sandbox/appliance.sh"
# The work folder and the bridge, both removed at the end; each host runs
# this script again (in_host) and ends in host_main below.
two_host_work encrec_stream kb

# cpu PID: user + system time of the process in seconds.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f\n", ($12 + $13) / hz }' "/proc/$1/stat"; }

# measure NAME PID: the sender's CPU seconds over host B's window, into
# NAME.cpu as "before after".
measure() {
  local c0
  touch "$work/$1.ready"
  wait_file "$work/$1.receiving" 1200 || { echo "no stream from $1" >&2; return 1; }
  c0=$(cpu "$2")
  wait_file "$work/$1.received" 1200
  echo "$c0 $(cpu "$2")" >"$work/$1.cpu"
}

# Host A: encrec, then ffmpeg; each measured over one window that host B
# receives through.
host_a() {
  local simctl=$build/platform/simctl/simctl p='' kv pid
  for kv in transport_type=ts rc_mode=cbr venc_hd_cbr_bitrate_kbps=20000 venc_gop=60 \
            venc_small_stream_enable=n venc_mjpeg_stream_enable=n; do
    p+="<PARAM NAME=\"${kv%%=*}\" TYPE=\"string\">${kv#*=}</PARAM>"
  done
  printf '<CONFIGURATION><CHANNEL_1>%s</CHANNEL_1></CONFIGURATION>\n' "$p" >/usr/local/etc/param.xml
  printf 'log4cpp.rootCategory=ERROR\n' >/usr/local/etc/kivlog.conf
  "$simctl" input set venc.0.source synthetic
  "$simctl" signal hdmi1 1920x1080p60 audio=48000
  python3 "$top/scripts/sinkedid.py" "$work/sink.edid" && "$simctl" hdmi plug 0 "$work/sink.edid"
  "$build/pelvar/encrec" -t Pelvar >"$work/encrec.out" 2>&1 &
  pid=$!
  measure encrec $pid || return 1
  kill -TERM $pid
  wait $pid || true
  ffmpeg -nostdin -v error -re -stream_loop -1 -i "$work/ref.ts" -c copy -f mpegts \
    "udp://224.19.0.1:5000?pkt_size=1316&localaddr=10.7.6.2&ttl=1" &
  pid=$!
  measure ffmpeg $pid || return 1
  kill $pid
  wait $pid || true
}

# Host B: receives one window of each sender.
host_b() {
  wait_file "$work/encrec.ready" || return 1
  # encrec's video port, STREAM_VIDEO_PORT (common/include/common/frameinfoheader.h).
  python3 "$top/bench/encrec_stream/receive.py" 224.18.52.86 12345 "$seconds" "$work/encrec" headed >"$work/encrec.lat"
  wait_file "$work/ffmpeg.ready" || return 1
  python3 "$top/bench/encrec_stream/receive.py" 224.19.0.1 5000 "$seconds" "$work/ffmpeg" plain >"$work/ffmpeg.lat"
}
host_main

echo "making the H.264 reference stream (1920x1080, 60 fps, 20 Mbit/s) ..."
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=60 -t 10 -c:v libx264 -preset veryfast \
  -b:v 20M -minrate 20M -maxrate 20M -bufsize 10M -x264-params nal-hrd=cbr -g 60 -pix_fmt yuv420p \
  -f mpegts "$work/ref.ts"

in_host host_b --bridge "$bridge" --hostname b --addr 10.7.6.3/24 &
b=$!
in_host host_a --bridge "$bridge" --hostname Pelvar-020000123456 --mac 02:00:00:12:34:56 --board-kind encrec \
  --addr 10.7.6.2/24
wait $b
read -r e0 e1 <"$work/encrec.cpu"
read -r f0 f1 <"$work/ffmpeg.cpu"
echo "window: $seconds s each"
echo "encrec: $(cat "$work/encrec.lat")"
echo "ffmpeg: $(cat "$work/ffmpeg.lat")"
awk -v e0="$e0" -v e1="$e1" -v f0="$f0" -v f1="$f1" -v s="$seconds" 'BEGIN {
  e = (e1 - e0) / s; f = (f1 - f0) / s
  printf "CPU per streamed second: encrec %.3f s, ffmpeg -re -c copy -f mpegts %.3f s, ratio ours / ffmpeg %.2f\n",
    e, f, (f > 0 ? e / f : 0)
}'
