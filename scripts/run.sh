#!/bin/sh
# Sets up, builds and runs the main job: the appliance programs in a
# sandboxed simulated appliance host (scripts/kivhost; needs root).
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KIV_BUILD_DIR:-$top/build}

# The programs the main job starts, in start order, each with its arguments
# ("name:arg,arg"). A program is started when it is built (build/bin/<name>,
# else the build tree's executable of that name).
PROGRAMS="kivmsgd veshserver remoteeventd:-t,pelvar buttond encrec:-t,Pelvar"
# The appliance's host name: its beginning selects the model of the
# management daemon and of the configuration tool; the MAC in it lets the
# switch messages that name the appliance reach it.
MAC=02:00:00:12:34:56
HOSTNAME_OF_HOST=Pelvar-$(echo $MAC | tr -d :)
# encrec streams to 224.x.y.z with x.y.z the MAC's last three bytes.
STREAM_GROUP=$(echo $MAC | { IFS=: read -r _ _ _ d e f; printf '224.%d.%d.%d' "0x$d" "0x$e" "0x$f"; })

find_program() {
  if [ -x "$build/bin/$1" ]; then
    echo "$build/bin/$1"
  else
    find "$build" -path "$build/CMakeFiles" -prune -o -type f -name "$1" -perm -u+x -print |
      head -n 1
  fi
}

if [ "${1:-}" = --inside ]; then
  # Inside the host: show what the programs see, then start them.
  echo "Appliance host $(hostname):"
  ip -brief address show dev eth0
  echo "Board file: $KIV_BOARD"
  echo "Board device nodes:"
  ls -l /dev/i2c-0 /dev/i2c-1 /dev/fb0 /dev/fb1 /dev/fb3 /dev/cec /dev/gpioint \
    /dev/vercheck /dev/keysint
  # The encoder-recorder's board: a 1080p60 source with audio on HDMI1 and
  # a 1080p60 sink on the HDMI output.
  simctl=$(find_program simctl)
  if [ -n "$simctl" ]; then
    "$simctl" signal hdmi1 1920x1080p60 audio=48000
    python3 "$top/scripts/sinkedid.py" /var/tmpfs/sink.edid && "$simctl" hdmi plug 0 /var/tmpfs/sink.edid
  fi
  started=0
  for entry in $PROGRAMS; do
    p=${entry%%:*}
    args=""
    [ "$p" = "$entry" ] || args=$(echo "${entry#*:}" | tr ',' ' ')
    path=$(find_program "$p")
    [ -n "$path" ] || continue
    echo "Starting $p $args"
    # shellcheck disable=SC2086
    "$path" $args &
    started=$((started + 1))
  done
  if [ "$started" = 0 ]; then
    echo "No appliance program is built yet; nothing to start."
    exit 0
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
    echo "encrec streams to $STREAM_GROUP:12345 (video; \"transport_type\" raw or ts) and :12346 (raw audio)."
    echo "Save its output picture with: KIV_BOARD=$KIV_BOARD $simctl vo save 1 out.png"
  fi
  echo "The programs run until interrupted (Ctrl-C)."
  trap 'kill $(jobs -p) 2>/dev/null; exit 0' INT TERM
  wait
  exit 0
fi

"$top/scripts/setup.sh"
"$top/scripts/build.sh"
exec "$top/scripts/kivhost" --hostname "$HOSTNAME_OF_HOST" --mac "$MAC" --board-kind encrec -- \
  "$top/scripts/run.sh" --inside
