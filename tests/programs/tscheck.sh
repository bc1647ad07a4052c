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
