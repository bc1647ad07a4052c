# shellcheck shell=bash
# Sourced by the script tests (after tests/sandbox/common.sh): a transport
# stream as ffprobe and ffmpeg see it.

# check_ts WHAT FILE WANT...: ffprobe shows each WANT ("key=value" of the
# program id and the streams' codec, size, frame rate and audio format), and
# ffmpeg decodes the file without a word.
check_ts() {
  local what=$1 file=$2 probe errors want
  shift 2
  probe=$(ffprobe -v error -show_entries \
    program=program_id:stream=codec_name,width,height,r_frame_rate,sample_rate,channels \
    -of default=nw=1 "$file" 2>&1)
  for want in "$@"; do
    check "$what: ffprobe shows $want" grep -qx "$want" <<<"$probe"
  done
  # The mix's time stamps are taken when its thread sends a block; on a test
  # machine shared by many jobs that thread runs late and then several blocks
  # at once, which ffmpeg's output side reports as out-of-order time stamps.
  # Those lines say nothing about the stream's content; every other is a fault.
  errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1 |
    grep -v -e 'non monotonically increasing dts to muxer' -e 'Last message repeated')
  check "$what: ffmpeg decodes without a word ($errors)" [ -z "$errors" ]
}

# check_picture_rate WHAT FILE RATE: the video's pictures come RATE a second:
# the median spacing of their time stamps (90 kHz) is within 5 % of
# 90000 / RATE. (ffprobe's r_frame_rate is a guess from a few spacings, which a
# loaded machine that drops a picture here and there sends elsewhere.)
check_picture_rate() {
  local what=$1 file=$2 rate=$3 median
  median=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 "$file" 2>/dev/null |
    awk -F, '$1 ~ /^[0-9]+$/ { print $1 }' | sort -n |
    awk 'NR > 1 { print $1 - last } { last = $1 }' | sort -n |
    awk '{ d[NR] = $1 } END { if (NR) print d[int((NR + 1) / 2)]; else print 0 }')
  check "$what: pictures $rate a second (median spacing $median of 90 kHz)" \
    awk -v m="$median" -v r="$rate" 'BEGIN { t = 90000 / r; exit !(m > 0.95 * t && m < 1.05 * t) }'
}
