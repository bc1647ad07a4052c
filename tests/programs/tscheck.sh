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
# their time stamps (90 kHz) lie on a grid of 90000 / RATE: the smallest
# spacing is within 5 % of it, and so is every spacing of a whole multiple of
# it. A machine too busy to encode every picture leaves gaps of two or more
# grid steps (on two loaded processors most of them), which say nothing about
# the rate the stream is timed at; a stream timed at another rate has no
# spacing on the grid. (ffprobe's r_frame_rate and a median of the spacings
# both follow those gaps.)
check_picture_rate() {
  local what=$1 file=$2 rate=$3 verdict
  verdict=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 "$file" 2>/dev/null |
    awk -F, '$1 ~ /^[0-9]+$/ { print $1 }' | sort -n |
    awk -v r="$rate" '
      NR > 1 { d[++n] = $1 - last } { last = $1 }
      END {
        t = 90000 / r; min = 0; off = 0
        for (i = 1; i <= n; i++) {
          if (!min || d[i] < min) min = d[i]
          k = int(d[i] / t + 0.5)
          if (k < 1 || d[i] < k * t * 0.95 || d[i] > k * t * 1.05) off++
        }
        printf "%d spacings, smallest %d, %d off the grid", n, min, off
        exit !(n > 0 && min > 0.95 * t && min < 1.05 * t && off == 0)
      }')
  check "$what: pictures $rate a second ($verdict)" [ $? = 0 ]
}
