#!/bin/bash
# Encoder hosts feeding the IP decoder across a bridge. Hosts TX-A ... TX-D
# ("TX-001122334455" ... "TX-001122334488", board inputs named "TX-A" ...
# "TX-D" with frame codes 1-4 at 1280x720@30, GOP 30) each run kivstreamtx
# as an encoder; host "Oskerin" (board kind ipdecoder, a 1080p60 sink on the
# SI9334 output) runs ipdecoder. The test plays the control program outside
# the system: it edits Oskerin's parameter file and sends its local events
# through `kivhost --enter`, and multicasts "switchopt" texts from Oskerin's
# network. Checked with simctl on the board files, the hosts' logs and
# Oskerin's "/proc/net/igmp":
# 1. Single source, raw then TS: the output reads id 1 with growing frame
#    numbers, the status file names the source; TX-A restarted with the TS
#    transport plays with nothing changed on Oskerin.
# 2. Source switch with the special I-frame: a "switchopt" text for TX-B and
#    "e_reconnect:001122334466:42": TX-B fires sequence 42 and marks a
#    datagram, Oskerin receives it and shows id 2, TX-A's group is left;
#    back to TX-A (TS) the same with sequence 44; without a text (43) TX-B
#    fires on its time-out and the output still reaches id 2.
# 3. Stream loss ("osd_disp_mode" "follow"): TX-A shown, its encoder
#    stopped: the no-source picture (id 250) with the engineering page, the
#    group kept, no backup; TX-A back: id 1 again, the page hidden.
# 4. Video wall of the four, 2 x 2: each quadrant reads its source (the
#    output restarts once for the wall); TX-D removed and "e_vw_change"
#    closes only its window; added back, one window opens; a fifth id falls
#    back to a full reconnect, four windows. The four sources at 60 frames
#    a second on the default "1080P_30": the wall rebuilt with them
#    restarts the output at most once, at 60, and its windows then stay.
# 5. Re-encode: the wall re-sent as TS; a second decoder host "Oskerin-2"
#    showing Oskerin's stream reads ids 1-4 in its quadrants.
# 6. SIGTERM: every host ends with status 0, Oskerin's controller torn
#    down and no stand-in channel left started on its board.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
two_host_work ipdnet in
# The switches wait up to 5 s for the receivers' answers, and Oskerin waits
# for a switch's marked frame as long (500 ms by default): a loaded
# machine's reconnect, request and marked frame can take that, and as many
# times more as the wait scale says up to 8 s (the settings hold 4 digits;
# a longer value is refused, which leaves the default). Oskerin keeps a
# switch the longest they hold, 9999 ms, from the first reconnect while its
# timer is not running: each switch below waits for the timer of the
# reconnects before it to run out first.
export tx_timeout=$((5000 * wait_scale < 8000 ? 5000 * wait_scale : 8000)) switch_keep=9999
source "$KIV_SOURCE_DIR/tests/programs/ipdecoder_hosts.sh"
start_network
# Oskerin's host ends as soon as its program does.
watch_program "$o_host" "$work/o.host" "$work/o.out" "$work/o.log"

# o_key KEY: the entry KEY of Oskerin's status file; wait_o_key KEY VALUE:
# until it reads VALUE.
o_key() { on_o cat /var/tmpfs/device_info.xml | xml_value "$1" /dev/stdin; }
wait_o_key() { for _ in $(polls 300); do [ "$(o_key "$1")" = "$2" ] && return 0; sleep 0.1; done; return 1; }
# joined GROUP: Oskerin holds the group on eth0.
joined() {
  local hex
  hex=$(printf '%02X' $(echo "$1" | tr . ' ' | awk '{ print $4, $3, $2, $1 }'))
  on_o cat /proc/net/igmp | awk -v g="$hex" '/^[0-9]/ { dev = $2 } dev == "eth0" && $1 == g { f = 1 } END { exit !f }'
}
not() { ! "$@"; }
reconnect() { oevent "e_reconnect"; }
applog=$work/o.log

check "Oskerin started" wait_file "$work/o.pid" 600
check "Oskerin logs" wait_file "$work/o.log" 600

# 1. Single source, raw then TS.
check "raw: the output reads TX-A" shows 1
check "raw: stream_number 1" wait_o_key stream_number 1
check "raw: stream_info_0 ($(o_key stream_info_0))" wait_o_key stream_info_0 "001122334455/224.19.68.85:12345"
KIV_BOARD="$work/o.board" "$simctl" vo save 1 "$work/raw.png" >/dev/null
check "raw: the saved picture is 1920x1080" [ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x \
  "$work/raw.png")" = 1920x1080 ]
check "TX-A restarted with TS" tx_cmd TX-A ts
check "TS: the output reads TX-A's new stream" poll eval '[[ "$(full)" =~ ^id\ 1\ frame\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -lt 200 ]'
check "TS: and goes on" shows 1

# 2. Source switch with the special I-frame.
check "switch 42: the switch timer ran out" switch_timer_out $switch_keep
switch_to 001122334466 42 TX-001122334466
check "switch 42: TX-B fires" wait_for "$work/TX-B.log" "Recv all rx backmsg, Request SpeIFrame, seq is <42>" 1 300
check "switch 42: TX-B marks a datagram" wait_for "$work/TX-B.log" "Send Spe I Frame <0xff>" 1 300
check "switch 42: Oskerin knows TX-B" wait_for "$work/o.log" "Tx mac addr is <001122334466>" 1 300
check "switch 42: Oskerin receives the marked datagram" wait_for "$work/o.log" "receive spe I fps" 1 300
check "switch 42: the output reads TX-B" shows 2
check "switch 42: TX-A's group left" poll not joined 224.19.68.85
check "switch 44: the switch timer ran out" switch_timer_out $switch_keep
switch_to 001122334455 44 TX-001122334455
check "switch 44 (TS): TX-A fires" wait_for "$work/TX-A.log" "Recv all rx backmsg, Request SpeIFrame, seq is <44>" 1 300
check "switch 44 (TS): TX-A marks its stream" wait_for "$work/TX-A.log" "SpeIFps 0xff" 1 300
check "switch 44 (TS): Oskerin receives the marked frame" wait_for "$work/o.log" "receive spe I frame" 1 300
check "switch 44 (TS): the output reads TX-A" shows 1
switch_to 001122334466 43
check "switch 43 without a text: TX-B fires on its time-out" \
  wait_for "$work/TX-B.log" "Not recv all rx backmsg, Request SpeIFrame, seq is <43>" 1 300
check "switch 43: the output reads TX-B" shows 2

# 3. Stream loss: no failover, the group kept.
oset source_select 001122334455
reconnect
check "loss: TX-A shown" shows 1
n=$(grep -c "display fix info" "$work/o.log")
check "loss: TX-A's encoder stopped" tx_cmd TX-A stop
check "loss: the no-source picture" poll eval '[[ "$(full)" =~ ^id\ 250\  ]]'
check "loss: the engineering page shown" wait_for "$work/o.log" "display fix info" $((n + 1)) 300
check "loss: the group kept" joined 224.19.68.85
check "loss: no backup" [ "$(grep -c 'switch to backup TX' "$work/o.log")" = 0 ]
n=$(grep -c "Stream resume, cancel engineering OSD" "$work/o.log")
check "loss: TX-A back" tx_cmd TX-A ts
check "loss: the output reads TX-A again" shows 1
check "loss: the engineering page hidden again" wait_for "$work/o.log" "Stream resume, cancel engineering OSD" \
  $((n + 1)) 300

# 4. Video wall.
oset src_overlay_pos "$wall"
oset vw_overlay y
oset source_select "001122334455;001122334466;001122334477;001122334488"
reconnect
for i in 0 1 2 3; do
  check "wall: quadrant $i reads ${names[$i]}" shows $((i + 1)) $i
done
check "wall: the controller settles" settled
check "wall: the output restarted once ($(count_log "hotplug restart"))" [ "$(count_log "hotplug restart")" = 1 ]
n=$(count_log "close a window ok")
oset source_select "001122334455;001122334466;001122334477"
oevent e_vw_change
check "wall: TX-D removed, its window closed" wait_for "$work/o.log" "close a window ok" $((n + 1)) 300
for i in 0 1 2; do
  check "wall: quadrant $i goes on" shows $((i + 1)) $i
done
check "wall: settled again" settled
n=$(count_log "open a window ok")
oset source_select "001122334455;001122334466;001122334477;001122334488"
oevent e_vw_change
check "wall: TX-D added back, its window opened" wait_for "$work/o.log" "open a window ok" $((n + 1)) 300
check "wall: quadrant 3 reads TX-D again" shows 4 3
check "wall: settled once more" settled
oset source_select "001122334455;001122334466;001122334477;001122334488;001122334499"
oevent e_vw_change
check "wall: a fifth id falls back to a reconnect" wait_for "$work/o.log" "src<5>!=ipNum<4>" 1 300
for i in 0 1 2 3; do
  check "wall: after the fall-back quadrant $i reads ${names[$i]}" shows $((i + 1)) $i
done
# The sources at 60 frames a second, the wall rebuilt with them: its
# windows report 60 and the output restarts at that rate, at most once;
# then the windows stay (no restart or rebuild while every quadrant goes
# on twice).
check "60 fps: the sources restarted at 60" tx_all rate60
check "60 fps: settled before" settled
h=$(count_log "hotplug restart")
reconnect
for i in 0 1 2 3; do
  check "60 fps: quadrant $i reads ${names[$i]}" shows $((i + 1)) $i
done
check "60 fps: the output restarts for the new rate" wait_for "$work/o.log" "hotplug restart" $((h + 1)) 300
check "60 fps: settled" settled
check "60 fps: the output runs at 60" eval 'KIV_BOARD="$work/o.board" "$simctl" media show vo | grep -q "device 1: enabled.*@60,"'
h=$(( $(count_log "hotplug restart") - h ))
check "60 fps: restarted at most once ($h)" [ "$h" -le 1 ]
h=$(count_log "hotplug restart")
r=$(count_log "serves reconnect")
for _ in 1 2; do
  for i in 0 1 2 3; do
    check "60 fps: quadrant $i stays" shows $((i + 1)) $i
  done
done
check "60 fps: no restart or rebuild since" [ "$(count_log "hotplug restart") $(count_log "serves reconnect")" = "$h $r" ]
check "the sources back at 30" tx_all rate30

# 5. Re-encode: Oskerin re-sends the wall (at the wall's 30 pictures a
# second); Oskerin-2 shows it.
oset transport_type ts
oset venc_target_framerate 30
oset venc_enable y
reconnect
host_script=$hosts_script in_host "decoder_host o2 '$(param source_select 02000a000020)$(param vw_overlay n)'" \
  --bridge "$bridge" --hostname Oskerin-2 --mac 02:00:0a:00:00:21 --addr 10.0.0.21/24 --board-kind ipdecoder \
  --board "$work/o2.board" >"$work/o2.host" 2>&1 &
for i in 0 1 2 3; do
  check "re-encode: Oskerin-2's quadrant $i reads ${names[$i]}" shows $((i + 1)) $i o2
done

# 6. Every host ends cleanly.
unwatch_program
touch "$work/done"
wait
for h in o o2 TX-A TX-B TX-C TX-D; do
  check "$h ended with status 0 ($(cat "$work/$h.rc" 2>/dev/null | tr '\n' ' '))" \
    [ -s "$work/$h.rc" ] && [ -z "$(grep -vx 0 "$work/$h.rc")" ]
done
check "Oskerin: the controller tore everything down" grep -q "decoder <0> run over." "$work/o.log"
check "Oskerin: no channel left started" not grep -qE "enabled|receiving|started" "$work/o.media"
if [ "$failures" != 0 ]; then
  show_tails 20 o.host o.out TX-A.host
  tail -60 "$work/o.log" >&2
  cat "$work/o.media" >&2
fi
finish
