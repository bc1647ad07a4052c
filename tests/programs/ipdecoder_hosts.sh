# shellcheck shell=bash
# The IP decoder network of the tests and the glass-to-glass benchmark,
# sourced after tests/sandbox/appliance.sh and two_host_work: four encoder
# hosts TX-A ... TX-D ("TX-001122334455" ... "TX-001122334488", board
# inputs named "TX-A" ... with frame codes 1-4 at 1280x720@30, GOP 30)
# running kivstreamtx, and the IP decoder host "Oskerin" (board kind
# ipdecoder, a 1080p60 sink on the SI9334 output) running ipdecoder; the
# functions that drive and read them from outside. The hosts run this file
# itself (host_script), which ends there with host_main.
declare -F host_main >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/../sandbox/appliance.sh"
hosts_script=$(realpath "${BASH_SOURCE[0]}")
export tx=$KIV_BUILD_DIR/tests/programs/kivstreamtx
export ipdec=$KIV_BUILD_DIR/ipdecoder/ipdecoder
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl
export sinkedid=$KIV_SOURCE_DIR/scripts/sinkedid.py
names=(TX-A TX-B TX-C TX-D)
macs=(001122334455 001122334466 001122334477 001122334488)
wall="1920_1080_0_0_960_540;1920_1080_960_0_960_540;1920_1080_0_540_960_540;1920_1080_960_540_960_540"
qx=(0 960 0 960)
qy=(0 0 540 540)

# An encoder host: runs kivstreamtx and obeys "$work/NAME.cmd" ("raw" or
# "ts": restart with that transport; "stop"; "rate30" or "rate60": restart
# with the input at 1280x720 at that rate), answering in "$work/NAME.ack",
# until "$work/done".
tx_host() {
  local name=$1 code=$2 pid= cmd transport=raw
  "$simctl" input set vi.0.name "$name" && "$simctl" input set vi.0.code "$code" &&
    "$simctl" input set vi.0.timing 1280x720@30 || return 1
  encrec_log_conf "$work/$name.log"
  start_tx() {
    transport=$1
    # tx_timeout: how long a switch waits for the receivers' answers.
    printf '<CONFIGURATION><CHANNEL_1>%s%s%s</CHANNEL_1></CONFIGURATION>\n' \
      "<PARAM NAME=\"transport_type\" TYPE=\"string\">$1</PARAM>" '<PARAM NAME="venc_gop" TYPE="string">30</PARAM>' \
      "<PARAM NAME=\"vw_txtimeout\" TYPE=\"string\">${tx_timeout:-500}</PARAM>" >/usr/local/etc/param.xml
    "$tx" >>"$work/$name.out" 2>&1 &
    pid=$!
  }
  stop_tx() { [ -z "$pid" ] || { kill -TERM "$pid"; wait "$pid"; echo $? >>"$work/$name.rc"; pid=; }; }
  start_tx raw
  until [ -e "$work/done" ]; do
    if [ -e "$work/$name.cmd" ]; then
      cmd=$(cat "$work/$name.cmd")
      rm -f "$work/$name.cmd"
      case "$cmd" in
        stop) stop_tx ;;
        raw|ts) stop_tx; start_tx "$cmd" ;;
        rate*) stop_tx; "$simctl" input set vi.0.timing "1280x720@${cmd#rate}" && start_tx "$transport" ;;
      esac
      echo "$cmd" >"$work/$name.ack"
    fi
    sleep 0.1
  done
  stop_tx
}

# A decoder host: ipdecoder with the parameters given, until "$work/done";
# then its exit status and the media state it leaves.
decoder_host() {
  local name=$1 params=$2 pid
  python3 "$sinkedid" /var/tmpfs/sink.edid && "$simctl" hdmi plug 1 /var/tmpfs/sink.edid >/dev/null || return 1
  printf '<CONFIGURATION><CHANNEL_1>%s</CHANNEL_1></CONFIGURATION>\n' "$params" >/usr/local/etc/param.xml
  encrec_log_conf "$work/$name.log"
  "$ipdec" >"$work/$name.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/$name.out" "$work/$name.log"
  until [ -e "$work/done" ]; do sleep 0.1; done
  unwatch_program
  kill -TERM $pid
  wait $pid
  echo $? >"$work/$name.rc"
  "$simctl" media show >"$work/$name.media" 2>&1
}
host_main

param() { printf '<PARAM NAME="%s" TYPE="string">%s</PARAM>' "$1" "$2"; }
# start_network: the four encoder hosts (their first process ids in
# "$work/NAME.pid") and Oskerin showing TX-A ("$work/o.pid", its launcher's
# job $o_host), on $bridge.
# tx_timeout also bounds Oskerin's side of a switch: how long it waits for
# the marked frame ("vw_rxtimeout") and, unless switch_keep says otherwise,
# how long it keeps a switch ("vw_txtimeout"); o_params, more of Oskerin's
# settings (param lines).
start_network() {
  local i
  for i in 0 1 2 3; do
    host_script=$hosts_script in_host "tx_host ${names[$i]} $((i + 1))" --bridge "$bridge" --hostname "TX-${macs[$i]}" \
      --mac "$(echo "${macs[$i]}" | sed 's/../&:/g; s/:$//')" --addr "10.0.0.$((11 + i))/24" \
      --board "$work/${names[$i]}.board" --pidfile "$work/${names[$i]}.pid" >"$work/${names[$i]}.host" 2>&1 &
  done
  host_script=$hosts_script in_host "decoder_host o '$(param source_select 001122334455)$(param vw_overlay n)$(param \
    vw_txtimeout "${switch_keep:-${tx_timeout:-500}}")$(param vw_rxtimeout "${tx_timeout:-500}")${o_params:-}'" --bridge "$bridge" --hostname Oskerin \
    --mac 02:00:0a:00:00:20 --addr 10.0.0.20/24 --board-kind ipdecoder --board "$work/o.board" --pidfile "$work/o.pid" \
    >"$work/o.host" 2>&1 &
  o_host=$!
}

# On Oskerin: a command, a parameter, a local event, a multicast text.
on_o() { "$kivhost" --enter "$work/o.pid" -- "$@"; }
oset() { on_o sed -i "$(xml_edit "$1" "$2")" /usr/local/etc/param.xml; }
oevent() { on_o sh -c "printf '%s' '$1' | socat -u - UDP4-SENDTO:127.0.0.1:1234"; }
# switch_to SOURCE SEQ [TX-NAME]: source_select SOURCE, then (as a control
# program does, one right after the other) the "switchopt" text for TX-NAME
# when given and "e_reconnect:SOURCE:SEQ".
switch_to() {
  oset source_select "$1"
  on_o sh -c "${3:+printf '%s' 'switchopt x $3:$2:1' | socat -u - UDP4-DATAGRAM:226.2.0.1:4322; }
    printf '%s' 'e_reconnect:$1:$2' | socat -u - UDP4-SENDTO:127.0.0.1:1234"
}
# output_pending: an output restart is still to come: the last one that
# Oskerin's output check asked for ("hotplug restart") has not yet been
# followed by the re-output (a new SI9334) and a report of the SI9334 after
# it (the output waits for its sink first); before any, the SI9334 made at
# the start has not reported. Reports are not counted against requests: a
# re-output replaces an SI9334 that has not reported yet (a wall asked for
# right after the start), and a report made before the replacement may be
# served after it.
output_pending() {
  awk '/hotplug restart/ { h = NR } /serves re-output/ { r = NR } /serves outputs <0x2000>/ { o = NR }
    END { exit (h ? r > h && o > r : o > 0) }' "$work/o.log"
}
# settled: no output restart is still to come and the controller has served
# nothing for 3 s. A wall coming up from one source restarts the output once.
settled() {
  local n last=-1 quiet=0
  for _ in $(polls 900); do
    n=$(grep -c "serves" "$work/o.log")
    if [ "$n" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; last=$n; fi
    ! output_pending || quiet=0
    [ $quiet -ge 30 ] && return 0
    sleep 0.1
  done
  return 1
}
# full [HOST]: the frame code of a decoder's whole output device 1
# (tests/sandbox/board.sh).
full() { KIV_BOARD="$work/${1:-o}.board" frame_code 1 0 0 1920 1080; }
# shows ID [QUADRANT] [HOST]: until that place of output device 1 reads
# source ID, twice with a growing frame number.
shows() {
  local out
  if [ -n "${2:-}" ]; then
    out=$(KIV_BOARD="$work/${3:-o}.board" frames_move "$1" 600 1 "${qx[$2]}" "${qy[$2]}" 960 540)
  else
    out=$(KIV_BOARD="$work/${3:-o}.board" frames_move "$1" 600 1 0 0 1920 1080)
  fi && return 0
  echo "shows $1 ${2:-}: $out" >&2
  return 1
}
# tx_cmd NAME COMMAND: tells an encoder host to restart with that transport
# or rate or to stop its encoder; returns once it has.
tx_cmd() {
  rm -f "$work/$1.ack"
  echo "$2" >"$work/$1.cmd"
  wait_file "$work/$1.ack" 600
}
# tx_all COMMAND: the same to all four encoder hosts at once.
tx_all() {
  local n
  for n in "${names[@]}"; do rm -f "$work/$n.ack"; echo "$1" >"$work/$n.cmd"; done
  for n in "${names[@]}"; do wait_file "$work/$n.ack" 600 || return 1; done
}
