#!/bin/bash
# ipdecoder, the multi-window IP decoder, as an appliance: host D (board
# kind "ipdecoder", 10.0.0.8) runs it; host S (10.0.0.7) runs the test
# stream source kivstreamtx with one raw source 001122334455 (input 0 at
# 640x480@30, frame code id 7) and captures the special I-frame requests
# (226.2.0.0:4321). Host D drives its board with simctl, the program with
# signals and datagrams to 127.0.0.1:1234 (never answered), and reads its
# stdout, log file, status file and the stand-in's journals.
# 1. An unknown option: the usage, status 1.
# 2. The output type, one short run per row: hardware DIP switch or the
#    "output_dip_value" setting, the console lines, the output-select and
#    pin-mux registers, "output_type" and the forced-format keys.
# 3. CVBS with the source in window 0: output device 3 shows it.
# 4. HDMI, the main run: -h starts, a second instance is refused, the
#    audio chips (table order, line-out mute, a refused row), the event
#    vocabulary, SIGUSR1, SIGTERM with everything stopped.
# 5. -D: the restarting watchdog brings the program back after a SIGSEGV.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
two_host_work ipdec ip
export prog=$KIV_BUILD_DIR/ipdecoder/ipdecoder
export tx=$KIV_BUILD_DIR/tests/programs/kivstreamtx
export cap=$KIV_BUILD_DIR/tests/support/kivcapture
export simctl=$KIV_BUILD_DIR/platform/simctl/simctl

export applog=$work/d.log results=$work/d.result
# params KEY=VALUE...: a fresh parameter file with these keys only.
params() {
  local kv body=
  for kv in "$@"; do body+="<PARAM NAME=\"${kv%%=*}\" TYPE=\"string\">${kv#*=}</PARAM>"; done
  printf '<CONFIGURATION><CHANNEL_1>%s</CHANNEL_1></CONFIGURATION>\n' "$body" >/usr/local/etc/param.xml
}
# The register writes of process PID: "ADDR VALUE" per line.
reg_writes() { "$simctl" reg log | awk -v pid="$1" '$3 == pid { print $4, $5 }'; }
# The bus 0 writes of process PID at 7-bit address ADDR: "REG VALUE" per line.
i2c_writes() { "$simctl" i2c log 0 | awk -v pid="$1" -v a="$2" '$3 == pid && $7 == a && $8 == "W" { print $9, $10 }'; }
cec_frames() { "$simctl" hdmi show | sed -n 's|^SI9334 CEC frames: ||p'; }
# serves STEP: passes of the controller that served STEP so far.
serves() { count_log "decoder <0> serves $1"; }
# stop PID: SIGTERM and the exit status.
stop() { unwatch_program; kill -TERM "$1"; wait "$1"; }
# running: lines of the stand-in's state that still show something started.
running() {
  "$simctl" media show | awk '/^[a-z].*:$/ { s = $0; next }
    (s == "video decoders:" && /^  channel/) || (s == "processing groups:" && /: started/) ||
    (s == "outputs:" && /: enabled/) || (s == "bindings:" && !/\(none\)/) { print s $0 }'
}

# dip_row HW SW PINS VALUE-LINE METHOD SELECT-VALUE: one start with the
# output type from the hardware switch (HW "y") or the setting.
dip_row() {
  local hw=$1 sw=$2 pins=$3 line=$4 method=$5 select=$6 pid rc
  params "hw_dip_enable=$hw" "output_dip_value=$sw"
  "$simctl" pins set dip "$pins" >/dev/null
  rm -f /var/tmpfs/device_info.xml
  "$prog" >"$work/dip.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/dip.out" "$applog"
  for _ in $(polls 300); do [ -n "$(status_key force_output_cvbs)" ] && break; sleep 0.1; done
  stop $pid
  rc=$?
  local what="dip $hw/$sw/pins $pins"
  step "$what: status 0 ($rc)" [ $rc = 0 ]
  step "$what: '$line'" grep -qx -- "$line" "$work/dip.out"
  step "$what: $method method" grep -qx -- " === got a $method output method" "$work/dip.out"
  step "$what: output_type ($(status_key output_type))" [ "$(status_key output_type)" = "$method" ]
  local writes mux sel
  writes=$(reg_writes $pid)
  mux=$(grep -c '^0x200F00\(A4\|A8\|AC\|B0\) 0x00000001$' <<<"$writes")
  sel=$(grep '^0x200F02\(4C\|50\) ' <<<"$writes" | tr '\n' ' ')
  if [ "$hw" = y ]; then
    step "$what: the four pin-mux registers set ($mux)" [ "$mux" = 4 ]
  else
    step "$what: no pin-mux write ($mux)" [ "$mux" = 0 ]
  fi
  case $select in
    -) step "$what: no output select ($sel)" [ -z "$sel" ] ;;
    *) step "$what: output select $select ($sel)" [ "$sel" = "0x200F024C $select 0x200F0250 $select " ] ;;
  esac
}

host_d() {
  encrec_log_conf "$work/d.log"
  : >"$work/d.log"
  # 1. An unknown option.
  "$prog" --bogus >"$work/bad.out" 2>&1
  local rc=$?
  printf '%s\n' "$prog [options]" "    -h --help           show this help" "    -D --daemonize      Daemonize after startup" \
    >"$work/usage.want"
  step "--bogus: status 1 ($rc)" [ $rc = 1 ]
  step "--bogus: the usage" bash -c "grep -v '^$prog: unrecognized' '$work/bad.out' | cmp -s - '$work/usage.want'"

  # 2. The output type.
  #       hw  sw    pins value line                        method  select
  dip_row y   000   6    " === dip hw switch value: 0x6"   YPbPr   -
  dip_row Y   vga   6    " === dip sw switch value: 0x2"   VGA     0x00000000
  dip_row n   001   0    " === dip sw switch value: 0x4"   DVI-D   0x00000001
  dip_row n   012   0    " === dip sw switch value: 0x0"   HDMI    -
  dip_row n   1     0    " === dip sw switch value: 0x0"   HDMI    -
  dip_row n   cvbs  0    " === dip sw switch value: 0x1"   CVBS    -
  step "forced formats recorded, no YPbPr key" bash -c 'grep -c "force_output_\(hdmi\|vga\|dvi\|cvbs\)\"" \
    /var/tmpfs/device_info.xml | grep -qx 4 && ! grep -q ypbpr /var/tmpfs/device_info.xml'

  # 3. CVBS ("100") with the source in window 0.
  wait_file "$work/s.ready" 1200 || result "FAIL host S streams"
  params output_dip_value=100 hw_dip_enable=n source_select=001122334455 vw_overlay=n
  local n
  n=$(count_log "start vo channel")
  "$prog" >"$work/cvbs.out" 2>&1 &
  local pid=$!
  watch_program $pid "$work/cvbs.out" "$applog"
  wait_log "start vo channel" $((n + 1))
  printf 'e_reconnect' | socat - UDP:127.0.0.1:1234
  local code=
  for _ in $(polls 600); do
    "$simctl" vo save 3 "$work/cvbs.png" >/dev/null 2>&1
    code=$(frame_code 3 0 0 720 480)
    [[ "$code" =~ ^id\ 7\ frame ]] && break
    sleep 0.1
  done
  step "CVBS: 100 is CVBS" grep -qx " === dip sw switch value: 0x1" "$work/cvbs.out"
  step "CVBS: device 3 shows the source ($code)" grep -q "^id 7 frame" <<<"$code"
  step "CVBS: the saved picture ($(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$work/cvbs.png"))" \
    [ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x "$work/cvbs.png")" = 720x480 ]
  stop $pid
  rc=$?
  step "CVBS: status 0 ($rc)" [ $rc = 0 ]

  # 4. HDMI: the main run. The switch below sends its request with the first
  # datagram after the rebuild, later than 500 ms on a loaded machine: the
  # marked frame is waited for ("vw_rxtimeout") 5 s, and switches are kept
  # ("vw_txtimeout") the longest the setting holds (4 digits: a longer value
  # is refused, which leaves the default of 500 ms), from the first
  # reconnect while the timer is not running; the switch waits for the
  # timer of the reconnects before it to run out first.
  local keep=9999
  params hw_dip_enable=n output_dip_value=000 source_select=001122334455 vw_overlay=n line_out_1_mute=y \
    fource_output_color_space=auto mode_switch_time=0 vw_rxtimeout=5000 vw_txtimeout=$keep
  n=$(count_log "ready for in the SI9334 entry")
  "$prog" -h >"$work/d.out" 2>&1 &
  pid=$!
  watch_program $pid "$work/d.out" "$applog"
  mkfifo "$work/events"
  : >"$work/replies"
  event_relay "$work/events" "$work/replies" &
  local relay=$!
  step "-h: the program starts" wait_log "ready for in the SI9334 entry" $((n + 1))
  step "-h: the usage" bash -c "head -3 '$work/d.out' | cmp -s - '$work/usage.want'"
  "$prog" >"$work/second.out" 2>&1
  rc=$?
  step "second instance: status 1 ($rc)" [ $rc = 1 ]
  step "second instance: refused" grep -qx "process allready started" "$work/second.out"
  local got
  got=$(i2c_writes $pid 0x69 | tr '\n' ' ')
  step "22393: seven rows in order ($got)" [ "$got" = "08 02 0e 02 0f 54 10 55 11 00 12 1d 13 40 " ]
  got=$(i2c_writes $pid 0x11 | tr '\n' ' ')
  # Then the mute rows.
  step "CS4272: nine rows, then muted ($got)" [ "$got" = "00 00 01 01 02 80 03 29 04 00 05 00 06 10 07 02 08 00 04 80 05 80 " ]
  step "audio clock: output 4 at 48 kHz during the writes" wait_log "start ao <4:0> ok, sample rate <48000>"
  step "audio clock: stopped again" bash -c '"$simctl" media show | grep -q "ao 4: 48000Hz .*disabled"'

  # The vocabulary. Each row: the text, a log line it adds (a pattern and
  # how many more), or "-" for a text whose absence is checked by the next
  # row's fence.
  local text pattern more
  fifo_event e_vw_debug_true
  while IFS='|' read -r text pattern more; do
    [ -z "$text" ] && continue
    n=$(count_log "$pattern")
    fifo_event "$text"
    step "'$text': $pattern (+$more)" wait_log "$pattern" $((n + more))
  done <<'ROWS'
e_reconnect|decoder <0> serves reconnect.|1
E_RELOAD|decoder <0> serves reconnect.|1
e_adjust_dec_mode|decoder <0> serves restart.|1
e_reconnect|decoder <0> serves reconnect.|1
e_open_osd|^OSD on event|1
e_close_osd|^OSD off event|1
e_reselect|decoder <0> serves re-output <0x4>|1
e_reselect|now plug the gpio 10-4 to low level.|1
e_vw_debug_print|^current info#########|1
e_vw_change|decoder <0> serves video-wall change.|1
hello|^receive a unsupport message:hello. --|1
E_Reconnect |^receive a unsupport message:E_Reconnect . --|1
ROWS
  # Silenced listing and an unchanged VGA format: nothing; the fences after
  # them show they were handled.
  n=$(count_log "^current info#")
  fifo_event e_vw_debug_false
  fifo_event e_vw_debug_print
  fifo_event e_reoutput_vga
  fifo_event hello
  wait_log "^receive a unsupport message:hello. --" 2
  step "e_vw_debug_false: no listing" [ "$(count_log "^current info#")" = "$n" ]
  n=$(serves "re-output")
  more=$(serves "reconnect.")
  fifo_event e_reconnect
  wait_log "decoder <0> serves reconnect." $((more + 1))
  step "e_reoutput_vga unchanged: no re-output" [ "$(serves "re-output")" = "$n" ]
  set_param fource_output_color_space rgb
  fifo_event e_reoutput_vga
  step "e_reoutput_vga after a colour-space change: bit 0x10 on HDMI" wait_log "decoder <0> serves re-output <0x10>"

  # Audio: e_adjust_audio writes the mute rows again; only a lower-case
  # 'y' mutes.
  local mute rows
  for row in "n 04 00 05 00" "Y 04 00 05 00" "y 04 80 05 80"; do
    mute=${row%% *}
    set_param line_out_1_mute "$mute"
    n=$(i2c_writes $pid 0x11 | wc -l)
    fifo_event e_adjust_audio
    for _ in $(polls 100); do [ "$(i2c_writes $pid 0x11 | wc -l)" -ge $((n + 2)) ] && break; sleep 0.1; done
    rows=$(i2c_writes $pid 0x11 | tail -n +$((n + 1)) | tr '\n' ' ')
    step "e_adjust_audio with line_out_1_mute $mute: $rows" [ "$rows" = "${row#* } " ]
  done

  # CEC on the SI9334.
  local f
  for row in "e_cec_system_standby 0x36" "e_cec_one_touch_play 0x0d"; do
    set -- $row
    f=$(cec_frames)
    fifo_event "$1"
    for _ in $(polls 100); do [ "$(cec_frames)" != "$f" ] && break; sleep 0.1; done
    step "$1: one frame, opcode $2 ($f -> $(cec_frames))" [ "$(cec_frames)" = "$((${f%%,*} + 1)), last to 0 opcode $2" ]
  done

  # The switch: the whole text stored, the request of sequence 42 sent
  # with the first datagram after the rebuild.
  step "switch text: the switch timer ran out" switch_timer_out $keep
  n=$(serves "reconnect.")
  touch "$work/req.want"
  wait_file "$work/req.ready" 600
  fifo_event "abc e_reconnect:TX:42"
  step "switch text: a reconnect" wait_log "decoder <0> serves reconnect." $((n + 1))
  step "switch text: the request of sequence 42" wait_file "$work/req.42" 600

  kill $relay
  wait $relay 2>/dev/null
  step "no event answered ($(head -3 "$work/replies"))" [ ! -s "$work/replies" ]

  # Signals.
  n=$(serves "reconnect.")
  kill -USR1 $pid
  step "SIGUSR1: a reconnect" wait_log "decoder <0> serves reconnect." $((n + 1))
  step "SIGUSR1: the red line" grep -qF $'\e[0;31mstream will switch now!\e[0;39m' "$work/d.out"
  stop $pid
  rc=$?
  step "SIGTERM: status 0 ($rc)" [ $rc = 0 ]
  step "SIGTERM: the red line" grep -qF $'\e[0;31mprogram will exit now!\e[0;39m' "$work/d.out"
  step "SIGTERM: the controller ended" wait_log "decoder <0> run over."
  step "SIGTERM: nothing left started ($(running | tr '\n' '|'))" [ -z "$(running)" ]

  # 5. Daemonized under the watchdog.
  rm -f /var/run/kiv.pid
  own_crash "$prog" -D >/dev/null 2>&1
  local child=
  for _ in $(polls 300); do child=$(cat /var/run/kiv.pid 2>/dev/null); [ -n "$child" ] && break; sleep 0.1; done
  n=$(count_log "ready for in the SI9334 entry")
  wait_log "ready for in the SI9334 entry" $((n + 1))
  kill -SEGV "$child" 2>/dev/null
  local again=
  for _ in $(polls 300); do
    again=$(cat /var/run/kiv.pid 2>/dev/null)
    [ -n "$again" ] && [ "$again" != "$child" ] && kill -0 "$again" 2>/dev/null && break
    sleep 0.1
  done
  step "-D: back after a SIGSEGV ($child -> $again)" '[ -n "$again" ] && [ "$again" != "$child" ] && kill -0 "$again" 2>/dev/null'
  kill -TERM "$again" 2>/dev/null
  for _ in $(polls 300); do pgrep -x ipdecoder >/dev/null || break; sleep 0.1; done
  step "-D: SIGTERM ends child and watchdog" bash -c '! pgrep -x ipdecoder >/dev/null'
  result "ok the end"
}

host_s() {
  "$simctl" input set vi.0.code 7 >/dev/null && "$simctl" input set vi.0.timing 640x480@30 >/dev/null
  params transport_type=raw venc_gop=15
  "$tx" -n 1 -m 001122334455 >"$work/s.out" 2>&1 &
  local pid=$!
  wait_for "$work/s.out" '^started' 1 1200 && touch "$work/s.ready"
  wait_file "$work/req.want" 6000
  # The special I-frame requests; their sequence is the eighth word.
  "$cap" 226.2.0.0:4321 --out "$work/req.cap" --count 1 --seconds $((120 * wait_scale)) --ready "$work/req.ready" >/dev/null &
  local c=$!
  for _ in $(polls 1200); do
    [ -e "$work/done" ] && break
    python3 -c '
import struct, sys
data, pos = open(sys.argv[1], "rb").read(), 0
while pos + 4 <= len(data):
    (n,) = struct.unpack(">I", data[pos:pos + 4]); d = data[pos + 4:pos + 4 + n]; pos += 4 + n
    if len(d) >= 32 and struct.unpack(">I", d[28:32])[0] == 42: sys.exit(0)
sys.exit(1)' "$work/req.cap" 2>/dev/null && { touch "$work/req.42"; break; }
    sleep 0.1
  done
  wait_file "$work/done" 6000
  kill -TERM $c $pid
  wait
}
host_main

in_host host_s --bridge "$bridge" --hostname source --mac 02:00:0a:00:00:07 --addr 10.0.0.7/24 \
  >"$work/s.host" 2>&1 &
in_host host_d --bridge "$bridge" --hostname ipdecoder --mac 02:00:0a:00:00:08 --board-kind ipdecoder \
  --addr 10.0.0.8/24 >"$work/d.host" 2>&1
touch "$work/done"
host_results "$work/d.result" "^ok the end"
if [ "$failures" != 0 ]; then
  show_tails 40 d.result d.host s.host d.out
  tail -80 "$work/d.log" >&2
fi
finish
