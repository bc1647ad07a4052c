#!/bin/bash
# usage: scripts/run.sh   (as root; -h, --help: this text)
#
# Sets up, builds and runs the main job: a small network of sandboxed
# simulated appliance hosts (scripts/kivhost; needs root) on one bridge,
# each running the appliance programs of its board that are built:
#   encrec       "Pelvar-020000123456" 10.0.0.2, the encoder-recorder with
#                its daemons;
#   encoderlite  "Corvel-02000a000005" 10.0.0.5, the lite encoder;
#   decoder      "decoder" 10.0.0.6, the generic decoder, showing the lite
#                encoder's stream (its "source_select" names that MAC);
#   ipdecoder    "ipdecoder" 10.0.0.8, the multi-window IP decoder, showing
#                the encoder-recorder's stream (its "source_select" names
#                the encrec host's MAC).
# The decoder hosts save their output pictures into the build folder. The hosts
# run until interrupted (Ctrl-C or SIGTERM).
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$top/build}
# What the hosts print and save.
OUT=$build/run

# The encoder-recorder host: the programs, in start order, each with its
# arguments ("name:arg,arg").
PROGRAMS="kivmsgd veshserver remoteeventd:-t,pelvar buttond encrec:-t,Pelvar"
# A host name's beginning selects the model of the management daemon and of
# the configuration tool; the MAC in it lets the switch messages that name the
# appliance reach it.
MAC=02:00:00:12:34:56
HOSTNAME_OF_HOST=Pelvar-$(echo $MAC | tr -d :)
# encrec's main stream goes to the group MakeMulticastIP (baselib/netutils.h)
# makes of the MAC and the stream's index 1:
# 224.(16 * index + the low half of the MAC's fourth byte).(fifth).(sixth).
STREAM_GROUP=$(echo $MAC | { IFS=: read -r _ _ _ d e f; printf '224.%d.%d.%d' "$((16 + (0x$d & 0xF)))" "0x$e" "0x$f"; })
# The lite encoder host and the decoder host that shows its stream.
LITE_MAC=02:00:0a:00:00:05
LITE_HOSTNAME=Corvel-$(echo $LITE_MAC | tr -d :)
DECODER_MAC=02:00:0a:00:00:06
# The IP decoder host that shows the encoder-recorder's stream.
IPDECODER_MAC=02:00:0a:00:00:08

find_program() {
  if [ -x "$build/bin/$1" ]; then
    echo "$build/bin/$1"
  else
    find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$1" -perm -u+x -print |
      head -n 1
  fi
}

# start PROGRAM ARGS...: starts a built program in the background.
start() {
  local path
  path=$(find_program "$1")
  [ -n "$path" ] || return 1
  echo "Starting $*"
  shift
  "$path" "$@" &
}

show_host() {
  echo "Appliance host $(hostname):"
  ip -brief address show dev eth0
  echo "Board file: $KIV_BOARD"
}

# Each host runs its programs until it is told to end.
run_until_ended() {
  echo "The programs run until interrupted (Ctrl-C)."
  trap 'kill $(jobs -p) 2>/dev/null; exit 0' INT TERM
  wait
}

inside_encrec() {
  show_host
  echo "Board device nodes:"
  ls -l /dev/i2c-0 /dev/i2c-1 /dev/fb0 /dev/fb1 /dev/fb3 /dev/cec /dev/gpioint \
    /dev/vercheck /dev/keysint
  # The encoder-recorder's board: a 1080p60 source with audio on HDMI1 and
  # a 1080p60 sink on the HDMI output.
  if [ -n "$simctl" ]; then
    "$simctl" signal hdmi1 1920x1080p60 audio=48000
    python3 "$top/scripts/sinkedid.py" /var/tmpfs/sink.edid && "$simctl" hdmi plug 0 /var/tmpfs/sink.edid
  fi
  local started=0 entry p args
  for entry in $PROGRAMS; do
    p=${entry%%:*}
    args=""
    [ "$p" = "$entry" ] || args=$(echo "${entry#*:}" | tr ',' ' ')
    # shellcheck disable=SC2086
    start "$p" $args && started=$((started + 1))
  done
  if [ "$started" = 0 ]; then
    echo "No appliance program is built yet; nothing to start."
    return 0
  fi
  sleep 1
  echo "Listening ports:"
  ss -lnu | awk 'NR > 1 {print "  udp " $4}'
  devinfo=$(find_program devinfo)
  if [ -n "$devinfo" ]; then
    echo "devinfo:"
    "$devinfo"
  fi
  kivconfig=$(find_program kivconfig)
  if [ -n "$kivconfig" ]; then
    echo "kivconfig export of the parameter file (first lines):"
    "$kivconfig" -e -x /var/tmpfs/export.xml >/dev/null 2>&1 && head -n 12 /var/tmpfs/export.xml
  fi
  if [ -n "$(find_program encrec)" ]; then
    # The ports: STREAM_VIDEO_PORT and STREAM_AUDIO_PORT (common/include/common/frameinfoheader.h).
    echo "encrec streams to $STREAM_GROUP:12345 (video; \"transport_type\" raw or ts) and :12346 (raw audio)."
    echo "Save its output picture with: KIV_BOARD=$KIV_BOARD $simctl vo save 1 out.png"
  fi
  run_until_ended
}

inside_encoderlite() {
  show_host
  # The lite encoder's board: its input switch on, a 640x480p60 source with
  # audio on HDMI1 whose test picture carries frame code id 5.
  "$simctl" pins set inswitch 1 >/dev/null
  "$simctl" input set vi.0.code 5 >/dev/null
  "$simctl" signal hdmi1 640x480p60 audio=48000
  start encoderlite -t Corvel || return 0
  run_until_ended
}

inside_decoder() {
  show_host
  # Shows the lite encoder's stream: its MAC, without the colons, is the
  # source the decoder asks for.
  printf '<CONFIGURATION><CHANNEL_1><PARAM NAME="source_select" TYPE="string">%s</PARAM></CHANNEL_1></CONFIGURATION>\n' \
    "$(echo $LITE_MAC | tr -d :)" >/usr/local/etc/param.xml
  # The board's output timing table, as it ships in its /usr/local/etc.
  cp "$top/decoder/intfsync.conf" /usr/local/etc/intfsync.conf
  python3 "$top/scripts/sinkedid.py" /var/tmpfs/sink.edid && "$simctl" hdmi plug 0 /var/tmpfs/sink.edid
  start decoder || return 0
  local code="" i
  for i in $(seq 600); do
    code=$("$simctl" vo code 1 0 0 1920 1080 2>/dev/null)
    case "$code" in "id 5 frame"*) break ;; esac
    code=""
    sleep 0.1
  done
  if [ -n "$code" ]; then
    mkdir -p "$OUT"
    "$simctl" vo save 1 "$OUT/decoder.png" >/dev/null &&
      echo "The decoder shows $LITE_HOSTNAME's stream (frame code: $code); its output picture: $OUT/decoder.png"
  else
    echo "The decoder shows no stream of $LITE_HOSTNAME yet."
  fi
  echo "Save its output picture again with: KIV_BOARD=$KIV_BOARD $simctl vo save 1 out.png"
  run_until_ended
}

inside_ipdecoder() {
  show_host
  # Shows the encoder-recorder's stream on its HDMI output (through the
  # SI9334, a 1080p60 sink plugged): the encrec host's MAC, without the
  # colons, is the source it asks for.
  printf '<CONFIGURATION><CHANNEL_1><PARAM NAME="source_select" TYPE="string">%s</PARAM></CHANNEL_1></CONFIGURATION>\n' \
    "$(echo $MAC | tr -d :)" >/usr/local/etc/param.xml
  cp "$top/decoder/intfsync.conf" /usr/local/etc/intfsync.conf
  python3 "$top/scripts/sinkedid.py" /var/tmpfs/sink.edid && "$simctl" hdmi plug 1 /var/tmpfs/sink.edid
  start ipdecoder || return 0
  # The windows are built on the first reconnect, which the management side
  # asks for with this event on the local event port (LOCAL_EVENT_PORT,
  # baselib/include/baselib/localevents.h).
  local code="" i
  for i in $(seq 600); do
    [ $((i % 50)) = 1 ] && printf e_reconnect >/dev/udp/127.0.0.1/1234
    code=$("$simctl" vo code 1 0 0 1920 1080 2>/dev/null)
    case "$code" in "id "*" frame"*) break ;; esac
    code=""
    sleep 0.1
  done
  if [ -n "$code" ]; then
    mkdir -p "$OUT"
    "$simctl" vo save 1 "$OUT/ipdecoder.png" >/dev/null &&
      echo "The IP decoder shows $HOSTNAME_OF_HOST's stream (frame code: $code); its output picture: $OUT/ipdecoder.png"
  else
    echo "The IP decoder shows no stream of $HOSTNAME_OF_HOST yet."
  fi
  echo "Save its output picture again with: KIV_BOARD=$KIV_BOARD $simctl vo save 1 out.png"
  run_until_ended
}

if [ "${1:-}" = --inside ]; then
  simctl=$(find_program simctl)
  "inside_$2"
  exit 0
fi

# Every process of the network shares this script's process group, so one
# signal to the group ends them all (a background job ignores Ctrl-C).
if [ "$(ps -o pgid= $$ | tr -d ' ')" != $$ ]; then
  exec setsid -w "$0" "$@"
fi
"$top/scripts/setup.sh" || exit 1
"$top/scripts/build.sh" || exit 1
bridge=kivrun$$
# host NAME KIVHOST-OPTIONS...: starts one host, its lines marked with NAME.
host() {
  local name=$1
  shift
  "$top/scripts/kivhost" --bridge "$bridge" "$@" -- "$top/scripts/run.sh" --inside "$name" \
    > >(sed -u "s/^/[$name] /") 2>&1 &
}
ended() {
  trap '' INT TERM
  kill -TERM 0 2>/dev/null
  wait
  "$top/scripts/kivhost" --remove-bridge "$bridge"
  exit 0
}
trap ended INT TERM
host encrec --hostname "$HOSTNAME_OF_HOST" --mac "$MAC" --board-kind encrec --addr 10.0.0.2/24
if [ -n "$(find_program encoderlite)" ] && [ -n "$(find_program decoder)" ]; then
  host encoderlite --hostname "$LITE_HOSTNAME" --mac "$LITE_MAC" --board-kind encoderlite --addr 10.0.0.5/24
  host decoder --hostname decoder --mac "$DECODER_MAC" --board-kind decoder --addr 10.0.0.6/24
fi
if [ -n "$(find_program ipdecoder)" ] && [ -n "$(find_program encrec)" ]; then
  host ipdecoder --hostname ipdecoder --mac "$IPDECODER_MAC" --board-kind ipdecoder --addr 10.0.0.8/24
fi
wait
ended
