#!/bin/bash
# decoder, the generic decoder, as an appliance: host D ("decoder" board,
# 10.0.0.6) runs it; host E "Corvel-02000a000005" (board kind encoderlite,
# 10.0.0.5, HDMI1 at 640x480p60 with audio, frame code id 5) runs the lite
# encoder when host D asks for it. Host D drives its board with simctl and
# its local port (127.0.0.1:1234) with datagrams that are never answered.
# 1. The command line: an unknown option, device types 1 and 3, -h starts.
# 2. No source: the no-source picture full screen, its right tile with
#    "crop_param" 0:1:0:1, the status file, the first statistics reply, a
#    second instance refused.
# 3. The OSD layers on the no-source picture: e_open_osd, e_close_osd,
#    e_png_overlay.
# 4. Events: reconnects, an unknown text, CEC, e_reoutput with and without
#    a change of the forced format.
# 5. HDMI: a 720p60 sink under "AUTO" and under a forced timing, unplugs.
# 6. From host E: the stream full screen, the status file, the statistics,
#    the audio and its mute, an audio transmitter, a switch request and its
#    marked frame. Then, for decoder: the output HDCP following the source's
#    flag and "hdcp_method", a sink plugged while the stream plays, the live
#    crop and its bound, the stream lost with the no-source crop, a plain
#    TS from ffmpeg; for decoder_nocrop: the stream never cropped, before
#    and after a loss that crops the no-source picture.
# 7. SIGIO warned about, SIGTERM ends with status 0.
# The test runs one part of these, each a test of its own that starts the
# program once: "cli" step 1; "local" steps 2-5 and 7 without host E;
# "stream" the start of step 2, then steps 6 and 7 with host E.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
# The program: decoder or its second build decoder_nocrop, which runs the
# "stream" part alone, with its own crop checks instead of the first
# build's (the rest runs the same code in both builds).
export variant=${1:-} part=${2:-}
case $variant/$part in
decoder/cli | decoder/local | decoder/stream | decoder_nocrop/stream) ;;
*) echo "usage: $0 decoder cli|local|stream | $0 decoder_nocrop stream" >&2; exit 2 ;;
esac
two_host_work dec dc
export prog=$KIV_BUILD_DIR/generic_decoder/$variant
export encl=$KIV_BUILD_DIR/encoder_l/encoderlite
export cap=$KIV_BUILD_DIR/tests/support/kivcapture
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
export helper=$KIV_SOURCE_DIR/tests/support/avcheck.py
export sinkedid=$KIV_SOURCE_DIR/scripts/sinkedid.py
export nosource=/usr/local/share/1920_1080_yuv420_nosource.yuv

export applog=$work/d.log results=$work/d.result

# The whole of output device 1 (tests/sandbox/board.sh reads its code).
screen=(1 0 0 1920 1080)
size_of() { ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$work/$1.png"; }
# wait_size W H: until the saved output picture has that size.
wait_size() { for _ in $(polls 300); do save sz && [ "$(size_of sz)" = "$1x$2" ] && return 0; sleep 0.1; done; return 1; }
# region NAME X Y W H: a digest of a rectangle of a saved picture.
region() {
  ffmpeg -nostdin -v error -i "$work/$1.png" -vf "crop=$4:$5:$2:$3" -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1
}
# psnr A B: the mean PSNR (dB, whole number) of two pictures of one size.
psnr() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi psnr -f null - 2>&1 |
    sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | sed 's/inf/99/; s/\..*//'
}
# Frames played by audio output DEV (the stand-in's count).
played() { "$simctl" media show 2>/dev/null | awk -v d="  ao $1:" 'index($0, d) == 1 { f = 1; next }
  f && /chn 0:/ { sub(/.*played /, ""); sub(/,.*/, ""); print; exit }'; }
# still_audio: neither output's count moves over a while (it may drain first).
still_audio() {
  local a b
  for _ in $(polls 60); do
    a="$(played 5) $(played 4)"
    sleep 0.5
    b="$(played 5) $(played 4)"
    [ "$a" = "$b" ] && return 0
  done
  return 1
}
# moving_audio DEV: the output's count grows.
moving_audio() {
  local a b
  a=$(played "$1")
  for _ in $(polls 300); do
    sleep 0.1
    b=$(played "$1")
    [[ "$a" =~ ^[0-9]+$ ]] || { a=$b; continue; }
    [[ "$b" =~ ^[0-9]+$ ]] && [ "$b" -gt "$a" ] && return 0
  done
  return 1
}
# The decoder channel's mode ("frame mode, preview" or "stream mode") and
# output device 1's display buffers, as the stand-in shows them.
vdec_mode() { "$simctl" media show 2>/dev/null | sed -n 's/^  channel 0: receiving, max [0-9x]*, \([a-z ,]*mode\(, preview\)\?\),.*/\1/p'; }
vo_buffers() { "$simctl" media show 2>/dev/null | sed -n 's/^  device 1: enabled, .*, buffers \([0-9]*\), .*/\1/p'; }
wait_mode() {
  for _ in $(polls 300); do [ "$(vdec_mode)|$(vo_buffers)" = "$1|$2" ] && return 0; sleep 0.1; done
  return 1
}
# poll_picture NAME TEST: saves the output as NAME until TEST holds.
poll_picture() { for _ in $(polls 300); do save "$1" && eval "$2" && return 0; sleep 0.1; done; return 1; }
wait_media() { for _ in $(polls "${2:-300}"); do "$simctl" media show 2>/dev/null | grep -qF -- "$1" && return 0; sleep 0.1; done; return 1; }
# pixel NAME X Y: "r g b" of a saved picture; red NAME X Y: that pixel is red.
pixel() {
  ffmpeg -nostdin -v error -i "$work/$1.png" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}
red() { local p; p=($(pixel "$@")); [ "${p[0]}" -gt 200 ] && [ "${p[1]}" -lt 60 ] && [ "${p[2]}" -lt 60 ]; }
cec() { "$simctl" hdmi show | sed -n 's|^/dev/cec requests: \([0-9]*\).*|\1|p'; }
cec_last() { "$simctl" hdmi show | sed -n 's|^/dev/cec requests: [0-9]*, last \(.*\)|\1|p'; }
# near "R G B" "R G B": two colours within 48 on each component.
near() {
  local a b i
  a=($1)
  b=($2)
  for i in 0 1 2; do [ $((a[i] > b[i] ? a[i] - b[i] : b[i] - a[i])) -le 48 ] || return 1; done
}
# right_bars NAME: bars 4 to 7 of the test picture (magenta, red, blue,
# black) across the whole width of a saved picture: its right half.
right_bars() {
  local k=0 c
  for c in "255 0 255" "255 0 0" "0 0 255" "0 0 0"; do
    near "$(pixel "$1" $((240 + 480 * k)) 540)" "$c" || return 1
    k=$((k + 1))
  done
}
no_code() { ! [[ "$(frame_code "${screen[@]}")" =~ ^id ]]; }
# like NAME REF: saves the output as NAME until it matches the picture REF
# (PSNR 30 dB); the last PSNR in $got.
like() {
  for _ in $(polls 100); do
    save "$1"
    got=$(psnr "$work/$1.png" "$2")
    [ "${got:-0}" -ge 30 ] && return 0
    sleep 0.1
  done
  return 1
}
# on_e WORD: host E does WORD (see host_e) and says how it went.
on_e() {
  local n=$ecmd
  ecmd=$((ecmd + 1))
  echo "$1" >"$work/e.cmd.tmp"
  mv "$work/e.cmd.tmp" "$work/e.cmd.$n"
  wait_file "$work/e.ack.$n" 1200 && [ "$(cat "$work/e.ack.$n")" = 0 ]
}
# The EP91A1K's HDCP register (0x00) on the board and its writes in the
# board's I2C write log ("SEQ pid P bus 0 PATH 0x59 W 00 VALUE").
hdcp_reg() { "$simctl" ep91a1k show | sed -n 's/^0x00 HDCP 0x\([0-9a-f]*\) .*/\1/p'; }
wait_hdcp() { for _ in $(polls 300); do [ "$(hdcp_reg)" = "$1" ] && return 0; sleep 0.1; done; return 1; }
i2c_mark() { "$simctl" i2c log 0 | awk 'END { print $1 + 0 }'; }
# hdcp_since MARK: the values written to register 0x00 after MARK, in order.
hdcp_since() {
  "$simctl" i2c log 0 | awk -v m="$1" '$1 > m && $7 == "0x59" && $8 == "W" && $9 == "00" { printf "%s%s", s, $10; s = " " }'
}
# frames_on N: N more frames of the stream are shown.
frames_on() {
  local prev now sum=0
  prev=$(frame_number 5 "${screen[@]}")
  for _ in $(polls 600); do
    sleep 0.1
    now=$(frame_number 5 "${screen[@]}")
    [ "$prev" -ge 0 ] && [ "$now" -gt "$prev" ] && sum=$((sum + now - prev))
    prev=$now
    [ "$sum" -ge "$1" ] && return 0
  done
  return 1
}
# hdcp_method TEXT: the parameter, reloaded by the audio event, which also
# makes the EP91A1K controller read it again.
hdcp_method() { set_param hdcp_method "$1"; fifo_event e_adjust_audio; }
usage_ok() {
  printf '%s\n' "$prog [options]" "    -h --help           show this help" "    -D --daemonize      Daemonize after startup" \
    >"$work/usage.want"
  head -3 "$1" | cmp -s - "$work/usage.want"
}
# decoder_log_conf: every line, message only, to d.log, and again with its
# priority to d.plog (the checks for ERROR lines read that one).
decoder_log_conf() {
  cat >/usr/local/etc/kivlog.conf <<CONF
log4cpp.rootCategory=DEBUG
log4cpp.category.CATEGORY=DEBUG, A1, A2
log4cpp.appender.A1=FileAppender
log4cpp.appender.A1.fileName=$work/d.log
log4cpp.appender.A1.layout=PatternLayout
log4cpp.appender.A1.layout.ConversionPattern=%m%n
log4cpp.appender.A2=FileAppender
log4cpp.appender.A2.fileName=$work/d.plog
log4cpp.appender.A2.layout=PatternLayout
log4cpp.appender.A2.layout.ConversionPattern=%p %m%n
CONF
}
# errors: the ERROR lines logged so far. An audio output refuses a frame
# only when the program is starved of processor time (a sanitizer build runs
# slower than real time; the test run keeps every processor busy): those
# lines, counted at most once a second, say so and do not count here.
errors() { grep '^ERROR ' "$work/d.plog" | grep -vc '^ERROR send audio frame to ao '; }
host_d() {
  decoder_log_conf
  # The board's timing table, as it ships in its /usr/local/etc.
  cp "$KIV_SOURCE_DIR/decoder/intfsync.conf" /usr/local/etc/intfsync.conf
  ecmd=0
  local rc pid n m
  if [ "$part" = cli ]; then
  # 1. The command line.
  "$prog" -x >"$work/bad.out" 2>"$work/bad.err"
  rc=$?
  step "unknown option: usage, status 1 ($rc)" eval '[ $rc = 1 ] && usage_ok "$work/bad.out"'
  "$simctl" pins set devtype 1 >/dev/null
  "$prog" >"$work/dev1.out" 2>"$work/dev1.err"
  rc=$?
  step "device type 1: status 0 ($rc)" [ $rc = 0 ]
  step "device type 1: refused ($(cat "$work/dev1.err"))" [ "$(cat "$work/dev1.err")" = "detected wrong device." ]
  "$simctl" pins set devtype 3 >/dev/null
  "$prog" >"$work/dev3.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/dev3.out" "$applog"
  step "device type 3: starts" wait_stat "hdmi out active: false"
  step "device type 3: the status file written" poll eval '[ -n "$(status_key stream_number)" ]'
  unwatch_program
  kill -TERM $pid
  wait $pid
  rc=$?
  step "device type 3: SIGTERM, status 0 ($rc)" [ $rc = 0 ]
  "$simctl" pins set devtype 0 >/dev/null
  result "ok the end"
  return
  fi

  # 2. No source. The decoder keeps a switch ("vw_txtimeout") the longest
  # the setting holds (4 digits), not 500 ms: the switches below send their
  # request with the first datagram after the rebuild, later than that on a
  # loaded machine.
  local keep=9999
  printf '<CONFIGURATION><CHANNEL_1>%s%s%s</CHANNEL_1></CONFIGURATION>\n' \
    '<PARAM NAME="source_select" TYPE="string"></PARAM>' '<PARAM NAME="osd_disp_mode" TYPE="string">off</PARAM>' \
    "<PARAM NAME=\"vw_txtimeout\" TYPE=\"string\">$keep</PARAM>" >/usr/local/etc/param.xml
  ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 /usr/local/share/image_overlay.png
  "$prog" -h >"$work/d.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/d.out" "$applog"
  # Every event from one socket that would see any answer.
  mkfifo "$work/events"
  : >"$work/replies"
  event_relay "$work/events" "$work/replies" &
  local relay=$!
  step "-h: the usage, and the program starts" wait_stat "stream frame rate: 0"
  usage_ok "$work/d.out" || result "FAIL -h: usage ($(head -3 "$work/d.out" | tr '\n' '|'))"
  local want
  want=$(printf '%s\n' "hdmi out active: false" "hdmi out resolution: 0x0" "hdmi out frame rate: 0" \
    "stream error count: 0" "hdmi out audio enable: false" "line out audio enable: true" "stream resolution: 0x0" \
    "stream frame rate: 0")
  step "statistics before any stream ($(stats | tr '\n' ','))" [ "$(stats)" = "$want" ]
  "$prog" >"$work/second.out" 2>&1
  rc=$?
  step "second instance refused ($rc)" eval '[ $rc = 1 ] && grep -qx "process allready started" "$work/second.out"'
  step "no source: the no-source picture" wait_frame_code "^id 250 frame 0$" 300 "${screen[@]}"
  step "start-up: no ERROR line ($(grep -m1 '^ERROR ' "$work/d.plog"))" [ "$(errors)" = 0 ]
  step "no source: stream_number 0" wait_key stream_number 0
  step "no source: no stream_info_0" [ -z "$(status_key stream_info_0)" ]
  ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$nosource" \
    -vf crop=960:1072:960:0,scale=1920:1080 "$work/righttile.png"
  if [ "$part" = local ]; then
  ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$nosource" "$work/nosource.png"
  save full
  step "no source: full screen ($(psnr "$work/full.png" "$work/nosource.png") dB)" \
    [ "$(psnr "$work/full.png" "$work/nosource.png")" -ge 30 ]
  set_param crop_param 0:1:0:1
  fifo_event e_reload
  step "crop 0:1:0:1: the group crops the right tile" wait_media "crop on 960,0 960x1072"
  like tile "$work/righttile.png"
  step "crop 0:1:0:1: the right tile on the screen ($got dB)" [ "${got:-0}" -ge 30 ]
  set_param crop_param 0:0:0:0
  fifo_event e_reload
  step "crop 0:0:0:0: crop off" wait_media "group 0: started, max 1920x1200, crop off"
  fi
  # From here on nothing crops until a step sets "crop_param" again.
  local crops
  crops=$(count_log "begin EnableCrop")

  if [ "$part" = local ]; then
  # 3. The OSD layers over the still no-source picture ("osd_disp_mode" off),
  # once the screen shows all of it again: the group's crop is off before
  # the output has the next picture.
  like base "$work/nosource.png"
  step "crop 0:0:0:0: the whole picture on the screen ($got dB)" [ "${got:-0}" -ge 30 ]
  local page
  page=$(region base 1000 700 920 380)
  fifo_event e_open_osd
  step "e_open_osd: the engineering OSD on the picture" poll_picture osd '[ "$(region osd 1000 700 920 380)" != "'"$page"'" ]'
  fifo_event e_close_osd
  step "e_close_osd: gone again" poll_picture osd '[ "$(region osd 1000 700 920 380)" = "'"$page"'" ]'

  local corner
  corner=$(region base 0 0 64 64)
  set_param png_overlay_enable Y
  fifo_event e_png_overlay
  wait_log "PNG event, cancel PNG first"
  save png
  step "png_overlay_enable Y: no PNG" [ "$(region png 0 0 64 64)" = "$corner" ]
  set_param png_overlay_enable y
  fifo_event e_png_overlay
  step "e_png_overlay: the PNG" wait_log "PNG event, paint PNG"
  step "e_png_overlay: red in the corner" poll_picture png 'red png 8 8' 

  # 4. Events.
  for text in E_RECONNECT e_reload; do
    n=$(grep -c "stream will switch now" "$work/d.out")
    m=$(count_log "set user pic done, yuvfile:/usr/local/share/1920_1080_yuv420_nosource.yuv")
    fifo_event $text
    step "$text: a reconnect" wait_for "$work/d.out" "stream will switch now" $((n + 1))
    step "$text: the no-source picture again" wait_log "set user pic done, yuvfile:$nosource" $((m + 1))
  done
  fifo_event 'e_reconnect '
  step "'e_reconnect ': unsupported" wait_log "^receive a unsupport message:e_reconnect \. --"
  n=$(cec)
  fifo_event e_cec_system_standby
  for _ in $(polls 100); do [ "$(cec)" -gt "$n" ] && break; sleep 0.1; done
  step "e_cec_system_standby: /dev/cec ($(cec_last))" [ "$(cec)" = $((n + 1)) ]
  local standby
  standby=$(cec_last)
  fifo_event e_cec_one_touch_play
  for _ in $(polls 100); do [ "$(cec)" -gt $((n + 1)) ] && break; sleep 0.1; done
  step "e_cec_one_touch_play: /dev/cec ($(cec_last))" eval '[ "$(cec)" = $((n + 2)) ] && [ "$(cec_last)" != "$standby" ]'
  n=$(count_log "got the vo force output format")
  m=$(count_log "set user pic done, yuvfile:$nosource")
  fifo_event e_reoutput
  fifo_event e_reconnect
  wait_log "set user pic done, yuvfile:$nosource" $((m + 1))
  step "e_reoutput unchanged: no request" [ "$(count_log "got the vo force output format")" = "$n" ]
  set_param fource_output_format 720P_60
  fifo_event e_reoutput
  step "720P_60: the output is 1280x720" wait_size 1280 720
  step "720P_60: statistics" wait_stat "hdmi out resolution: 1280x720"
  set_param fource_output_format AUTO
  fifo_event e_reoutput
  step "AUTO without a sink: 1080P_60" wait_size 1920 1080
  step "AUTO without a sink: statistics" wait_stat "hdmi out resolution: 1920x1080"

  # 5. HDMI sinks.
  python3 "$sinkedid" "$work/720.edid" 720p60
  "$simctl" hdmi plug 0 "$work/720.edid" >/dev/null
  step "720p sink under AUTO: the output follows" wait_size 1280 720
  step "720p sink: the OSD rebuilt" wait_log "^Resolution change from: 1920:1080 to 1280:720"
  step "720p sink: active" wait_stat "hdmi out active: true"
  step "720p sink: statistics" wait_stat "hdmi out frame rate: 60"
  "$simctl" hdmi unplug 0 >/dev/null
  step "unplugged: inactive" wait_stat "hdmi out active: false"
  set_param fource_output_format 1080P_60
  fifo_event e_reoutput
  step "forced 1080P_60" wait_size 1920 1080
  "$simctl" hdmi plug 0 "$work/720.edid" >/dev/null
  step "720p sink under a forced timing: active" wait_stat "hdmi out active: true"
  n=$(count_log "initialize vo device <1> ok.")
  "$simctl" hdmi unplug 0 >/dev/null
  step "forced timing: set up again after the unplug" wait_log "initialize vo device <1> ok." $((n + 1))
  step "forced timing: inactive" wait_stat "hdmi out active: false"
  step "forced timing: still 1920x1080" wait_size 1920 1080
  set_param fource_output_format AUTO
  fifo_event e_reoutput
  wait_stat "hdmi out resolution: 1920x1080"
  fi

  if [ "$part" = stream ]; then
  # 6. From host E.
  local errs
  errs=$(errors)
  step "host E encodes" on_e start
  set_param source_select 02000a000005
  set_param png_overlay_enable n
  fifo_event e_reload
  step "source: id 5 on the whole screen" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  step "source: the frames move on" frames_advance 5 1 300 "${screen[@]}"
  # The rest of the stream's checks run the same code in both builds.
  if [ "$variant" = decoder ]; then
  save bars
  step "source: the eight bars full screen ($(python3 "$helper" bars "$work/bars.png" | tr '\n' ' '))" \
    python3 "$helper" bars "$work/bars.png"
  step "source: stream_number 1" wait_key stream_number 1
  step "source: stream_info_0 ($(status_key stream_info_0))" wait_key stream_info_0 02000a000005/224.16.0.5:12345
  step "source: audio_stream_info_0 ($(status_key audio_stream_info_0))" wait_key audio_stream_info_0 /:12346
  step "source: stream resolution" wait_stat "stream resolution: 640x480"
  step "source: stream frame rate" wait_stat "stream frame rate: 60"
  # Eight lines, the names in order (a ninth line would add a name); a
  # loaded machine may let a query go unanswered.
  local names
  for _ in $(polls 20); do
    names=$(stats | cut -d: -f1 | tr '\n' ,)
    [ -n "$names" ] && break
  done
  step "source: eight items ($names)" [ "$names" = \
    "hdmi out active,hdmi out resolution,hdmi out frame rate,stream error count,hdmi out audio enable,line out audio enable,stream resolution,stream frame rate," ]
  step "source: hdmi audio enabled" wait_stat "hdmi out audio enable: true"
  step "source: the audio plays on output 5 ($(played 5))" moving_audio 5
  step "source: no ERROR line since the reconnect ($(sed -n '/^ERROR /p' "$work/d.plog" | tail -n +$((errs + 1)) | head -1))" \
    [ "$(errors)" = "$errs" ]
  set_param hdmi_out_audio_mute y
  fifo_event e_adjust_audio
  step "mute: hdmi out audio enable false" wait_stat "hdmi out audio enable: false"
  step "mute: neither output plays ($(played 5) $(played 4))" still_audio
  set_param hdmi_out_audio_mute n
  fifo_event e_adjust_audio
  step "unmute: enabled" wait_stat "hdmi out audio enable: true"
  set_param source_select_audio 02000a000005
  fifo_event e_reload
  step "audio transmitter: audio_stream_info_0 ($(status_key audio_stream_info_0))" \
    wait_key audio_stream_info_0 02000a000005/224.48.0.5:12346
  set_param source_select_audio ""
  fifo_event e_reload
  step "audio transmitter gone" wait_key audio_stream_info_0 /:12346
  step "source back after the reconnects" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"

  # The restart event, into low-delay mode and back: the whole picture path
  # starts again with that mode's decoder channel and output buffers, and
  # the stream and its audio come back each time.
  step "before low delay: stream mode, 6 buffers ($(vdec_mode)|$(vo_buffers))" wait_mode "stream mode" 6
  errs=$(errors)
  set_param low_delay_mode y
  set_param vo_buffer_len 4
  n=$(count_log "initialize vo device <1> ok.")
  fifo_event e_adjust_dec_mode
  step "low delay: the restart says so" wait_log "decoder <0> run in lowdelaymode."
  step "low delay: output device 1 started again" wait_log "initialize vo device <1> ok." $((n + 1))
  step "low delay: frame mode and preview, \"vo_buffer_len\" buffers ($(vdec_mode)|$(vo_buffers))" \
    wait_mode "frame mode, preview" 4
  step "low delay: the stream shows again" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  step "low delay: the frames move on" frames_advance 5 1 300 "${screen[@]}"
  step "low delay: the audio plays ($(played 5))" moving_audio 5
  set_param low_delay_mode n
  n=$(count_log "initialize vo device <1> ok.")
  fifo_event e_adjust_dec_mode
  step "restart: output device 1 started again" wait_log "initialize vo device <1> ok." $((n + 1))
  step "restart: stream mode, 6 buffers ($(vdec_mode)|$(vo_buffers))" wait_mode "stream mode" 6
  step "restart: one low-delay start only" [ "$(count_log "run in lowdelaymode")" = 1 ]
  step "restart: the stream shows again" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  step "restart: the frames move on" frames_advance 5 1 300 "${screen[@]}"
  step "restart: the audio plays ($(played 5))" moving_audio 5
  step "restarts: no ERROR line ($(sed -n '/^ERROR /p' "$work/d.plog" | tail -n +$((errs + 1)) | head -1))" \
    [ "$(errors)" = "$errs" ]

  # The switch: the request reaches host E, which marks its answer. Each
  # switch first waits for the switch timer of the reconnects before it
  # (each one starts the receivers, "CStreamReceiver init") to run out.
  step "switch: the switch timer ran out" switch_timer_out $keep "CStreamReceiver init"
  "$cap" 224.16.0.5:12345 --out "$work/switch.cap" --count 100000000 --seconds $((120 * wait_scale)) \
    --ready "$work/switch.ready" >/dev/null &
  local c=$!
  wait_file "$work/switch.ready"
  fifo_event e_reconnect:x:7
  step "switch: host E answers sequence 7" wait_for "$work/e.log" "Request SpeIFrame, seq is <7>" 1 600
  step "switch: host E marks a frame" wait_for "$work/e.log" "Send Spe I Frame <0xff>" 1 600
  local size
  size=$(stat -c %s "$work/switch.cap")
  for _ in $(polls 300); do [ "$(stat -c %s "$work/switch.cap")" -gt $((size + 100000)) ] && break; sleep 0.1; done
  kill -TERM $c
  wait $c
  step "switch: the marked frame on the wire ($(python3 "$helper" marks "$work/switch.cap" | tr '\n' ' '))" \
    bash -c "python3 \"$helper\" marks \"$work/switch.cap\" | grep -q ' 255$'"
  step "switch: the stream shows again" frames_advance 5 1 300 "${screen[@]}"
  step "text before e_reconnect: the switch timer ran out" switch_timer_out $keep "CStreamReceiver init"
  fifo_event xxe_reconnect:02000a000005:8
  step "text before e_reconnect: a switch too" wait_for "$work/e.log" "Request SpeIFrame, seq is <8>" 1 600
  fi

  fi

  step "crop 0:0:0:0: never cropped ($crops, $(count_log "begin EnableCrop"))" \
    [ "$(count_log "begin EnableCrop")" = "$crops" ]
  if [ "$part" = stream ] && [ "$variant" = decoder ]; then
    hdcp_steps
    live_crop_steps
    plain_ts_steps
  elif [ "$part" = stream ]; then
    nocrop_steps
  fi

  kill $relay
  wait $relay 2>/dev/null
  step "no event answered ($(head -3 "$work/replies"))" [ ! -s "$work/replies" ]

  # 7. Signals.
  n=$(count_log "(SIGIO) received and ignored")
  kill -IO $pid
  step "SIGIO: one warning" wait_log "(SIGIO) received and ignored" $((n + 1))
  step "SIGIO: still running" wait_stat "line out audio enable: true"
  step "SIGIO: one only" [ "$(count_log "(SIGIO) received and ignored")" = $((n + 1)) ]
  unwatch_program
  kill -TERM $pid
  for _ in $(polls 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  wait $pid
  rc=$?
  step "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
  step "SIGTERM: output device 1 stopped" wait_log "disable vo device <1> ok."
  step "SIGTERM: the controller ended" wait_log "decoder <0> run over."
  result "ok the end"
}

# decoder: the output HDCP follows the flag of the source's headers, with
# one write of the register per change over a few hundred frames, under the
# methods that force it; a sink plugged while the stream plays puts the
# pipeline's no-source picture up with HDCP on until the next frame.
hdcp_steps() {
  local what action reg writes frames mark got n
  step "HDCP on before a protected source" [ "$(hdcp_reg)" = 00 ]
  while IFS='|' read -r -u 3 what action reg writes frames; do
    mark=$(i2c_mark)
    eval "$action"
    wait_hdcp "$reg" && frames_on "$frames"
    got=$(hdcp_since "$mark")
    step "$what: register 0x00 $(hdcp_reg) ($reg), writes <$got> (<$writes>)" [ "$(hdcp_reg) <$got>" = "$reg <$writes>" ]
  done 3<<'CASES'
protected source: HDCP off|on_e hdcp|11|11|300
"Disable": forced on over a protected source|hdcp_method Disable|00|00|60
"Disable": a clear source writes nothing|on_e nohdcp|00||60
"eNCRYPT": forced off over a clear source|hdcp_method eNCRYPT|11|11|60
"follow": a clear source|hdcp_method follow|00|00|300
protected source again|on_e hdcp|11|11|60
CASES
  python3 "$sinkedid" "$work/1080.edid"
  mark=$(i2c_mark)
  n=$(count_log "^CAutoDetectStreamReceiveAndWriter timeout 1920x1080 group <0>")
  "$simctl" hdmi plug 0 "$work/1080.edid" >/dev/null
  step "sink plugged: the pipeline's no-source picture" \
    wait_log "^CAutoDetectStreamReceiveAndWriter timeout 1920x1080 group <0>" $((n + 1))
  for _ in $(polls 300); do [ "$(hdcp_since "$mark")" = "00 11" ] && break; sleep 0.1; done
  step "sink plugged: HDCP on until the next frame (<$(hdcp_since "$mark")>)" [ "$(hdcp_since "$mark")" = "00 11" ]
  step "sink plugged: the stream again" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  "$simctl" hdmi unplug 0 >/dev/null
  wait_stat "hdmi out active: false"
  step "sink unplugged: a protected source, HDCP off" wait_hdcp 11
}

# decoder: the live crop, with values above 15 refused; a stream lost with
# "crop_param" 16:0:0:0 leaves the no-source picture cropped to 17 rows.
live_crop_steps() {
  local n
  n=$(count_log "^crop param <1:0:16:0:0> \.")
  set_param crop_param 16:0:0:0
  fifo_event e_reload
  step "live crop 16:0:0:0: refused" wait_log "^crop param <1:0:16:0:0> \." $((n + 1))
  step "live crop 16:0:0:0: the whole stream" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  set_param crop_param 0:1:0:1
  fifo_event e_reload
  step "live crop 0:1:0:1: the right half fills the screen" poll_picture half 'right_bars half'
  step "live crop 0:1:0:1: no frame code" no_code
  # Read at the time-outs; the audio event reloads the parameters alone.
  set_param crop_param 16:0:0:0
  fifo_event e_adjust_audio
  ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 1920x1080 -i "$nosource" \
    -vf crop=1920:64:0:0,scale=1920:1080 "$work/toprow.png"
  step "encoder stopped" on_e stop
  step "stream lost: the no-source crop of 17 rows" wait_media "crop on 0,0 1920x64" 600
  like lost "$work/toprow.png"
  step "stream lost: the top row of the no-source picture ($got dB)" [ "${got:-0}" -ge 30 ]
  step "stream lost: HDCP on" wait_hdcp 00
  step "stream lost: stream resolution 0x0" wait_stat "stream resolution: 0x0"
}

# decoder: a plain transport stream from ffmpeg plays and leaves HDCP alone.
plain_ts_steps() {
  local mark
  set_param crop_param 0:0:0:0
  fifo_event e_adjust_audio
  mark=$(i2c_mark)
  step "plain TS: sending" on_e ts
  # Without a header to give its size the stream counts as 1920x1080; blue
  # from ffmpeg on the screen.
  step "plain TS: stream resolution" wait_stat "stream resolution: 1920x1080"
  step "plain TS: plays" poll_picture ts 'near "$(pixel ts 960 540)" "0 0 255"'
  step "plain TS: stopped" on_e tsstop
  step "plain TS: no HDCP write (<$(hdcp_since "$mark")>)" [ "$(hdcp_reg) <$(hdcp_since "$mark")>" = "00 <>" ]
}

# decoder_nocrop: the live picture is never cropped. A loss with 0:0:0:0
# crops nothing; with 0:1:0:1 the stream fills the screen, a loss leaves
# the right tile of the no-source picture, and the stream that resumes
# fills the screen again.
nocrop_steps() {
  local crops
  crops=$(count_log "begin EnableCrop")
  step "encoder stopped" on_e stop
  step "stream lost: the no-source picture" wait_frame_code "^id 250 frame 0$" 600 "${screen[@]}"
  step "stream lost: stream resolution 0x0" wait_stat "stream resolution: 0x0"
  step "stream lost with 0:0:0:0: never cropped" [ "$(count_log "begin EnableCrop")" = "$crops" ]
  set_param crop_param 0:1:0:1
  fifo_event e_reload
  step "0:1:0:1: encoder started" on_e start
  step "0:1:0:1: the stream fills the screen" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  poll_picture whole 'python3 "$helper" bars "$work/whole.png" >/dev/null'
  step "0:1:0:1: the eight bars ($(python3 "$helper" bars "$work/whole.png" | tr '\n' ' '))" \
    python3 "$helper" bars "$work/whole.png"
  step "0:1:0:1: encoder stopped" on_e stop
  step "stream lost: the right tile cropped" wait_media "crop on 960,0 960x1072" 600
  like lost "$work/righttile.png"
  step "stream lost: the right tile on the screen ($got dB)" [ "${got:-0}" -ge 30 ]
  step "0:1:0:1: encoder started again" on_e start
  step "resumed: the stream fills the screen" wait_frame_code "^id 5 frame [0-9]+$" 600 "${screen[@]}"
  step "resumed: crop off" wait_media "group 0: started, max 1920x1200, crop off"
}

host_e() {
  encrec_log_conf "$work/e.log"
  "$simctl" pins set inswitch 1 >/dev/null
  "$simctl" input set vi.0.code 5 >/dev/null
  "$simctl" signal hdmi1 640x480p60 audio=48000 >/dev/null
  # The words host D asks for, one file each: e.cmd.N, answered by e.ack.N
  # with the status.
  local n=0 pid="" ts="" rc
  until [ -e "$work/done" ]; do
    if [ ! -e "$work/e.cmd.$n" ]; then
      sleep 0.1
      continue
    fi
    rc=0
    case $(cat "$work/e.cmd.$n") in
    start)
      "$encl" -t Corvel >>"$work/e.out" 2>&1 &
      pid=$!
      wait_stat "encoding enable: true" 1200 || rc=1
      ;;
    stop) kill -TERM "$pid" && wait "$pid" || rc=1 ;;
    hdcp) "$simctl" signal hdmi1 640x480p60 audio=48000 hdcp >/dev/null || rc=1 ;;
    nohdcp) "$simctl" signal hdmi1 640x480p60 audio=48000 >/dev/null || rc=1 ;;
    # A plain transport stream to the encoder's group, as ffmpeg makes it,
    # for up to two minutes.
    ts)
      ffmpeg -nostdin -v error -re -f lavfi -i color=c=blue:s=352x288:r=25 -frames:v 3000 -c:v libx264 -g 25 -bf 0 \
        -pix_fmt yuv420p -f mpegts "udp://224.16.0.5:12345?pkt_size=1316" >"$work/ts.out" 2>&1 &
      ts=$!
      ;;
    tsstop)
      kill -TERM "$ts" || rc=1
      wait "$ts"
      ;;
    *) rc=2 ;;
    esac
    echo $rc >"$work/e.ack.tmp"
    mv "$work/e.ack.tmp" "$work/e.ack.$n"
    n=$((n + 1))
  done
  [ -z "$pid" ] || { kill -TERM "$pid" && wait "$pid"; } 2>/dev/null
}
host_main

if [ "$part" = stream ]; then
  in_host host_e --bridge "$bridge" --hostname Corvel-02000a000005 --mac 02:00:0a:00:00:05 --board-kind encoderlite \
    --addr 10.0.0.5/24 >"$work/e.host" 2>&1 &
fi
# A job too, so that the cleanup ends it when the test is stopped.
in_host host_d --bridge "$bridge" --hostname decoder --mac 02:00:0a:00:00:06 --board-kind decoder \
  --addr 10.0.0.6/24 >"$work/d.host" 2>&1 &
wait $!
touch "$work/done"
host_results "$work/d.result" "^ok the end"
if [ "$failures" != 0 ]; then
  show_tails 40 d.result d.host e.host d.out
  tail -80 "$work/d.log" >&2
fi
finish
