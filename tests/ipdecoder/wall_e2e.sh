#!/bin/bash
# The IP decoder's video wall end to end over a bridge. Host A (board
# inputs 0-3 at 640x480@30 with frame codes 1-4) runs kivstreamtx -n 4 with
# MACs 001122334455 ... 88 (raw, a key picture every 15 pictures); its
# senders do not loop multicast back, so the wall runs on host B:
# kiv_wallhost drives a CDecoder with output device 1 at 1080P_60, a 2 x 2
# grid on the virtual device 11 at 1080P_30. Checked from outside with
# simctl on B's board file:
# - quadrant i of device 11 and of device 1 (which shows device 11 through
#   the main group) reads source i+1; device 11 composes at most 30 times a
#   second and device 1 at most 60 (the published state dump);
# - DelStream of the window in slot 1 blanks its quadrant; the next
#   AddStream takes slot 1 and the quadrant reads the new source (4);
# - a window added at the bottom of the stack over the left half covers
#   windows 0 and 2 in the list: StopCoveredStreams freezes their codes
#   while the right quadrants go on; ResumeStreamDelivery starts them again;
# - the reconnect with five ids builds four windows that read sources 1-4;
#   in single-source mode the first of two ids fills output device 1;
# - the membership kept for the first source (B's "/proc/net/igmp"): a
#   reconnect to the same first source holds its group once more besides
#   the receiver's own; a reconnect to another first source leaves it.
# Argument: kiv_wallhost.
set -u
source "$KIV_SOURCE_DIR/tests/sandbox/appliance.sh"
wallhost=$1
tx=$KIV_BUILD_DIR/tests/programs/kivstreamtx
simctl=$KIV_BUILD_DIR/platform/simctl/simctl
two_host_work wall wl
boarda=$work/a.board
boardb=$work/b.board
# Quadrant i's corner on a 1920x1080 output.
qx=(0 960 0 960)
qy=(0 0 540 540)

host_a() {
  for i in 0 1 2 3; do
    "$simctl" input set vi.$i.code $((i + 1)) && "$simctl" input set vi.$i.timing 640x480@30 || return 1
  done
  printf '<CONFIGURATION><CHANNEL_1>%s%s</CHANNEL_1></CONFIGURATION>\n' \
    '<PARAM NAME="transport_type" TYPE="string">raw</PARAM>' '<PARAM NAME="venc_gop" TYPE="string">15</PARAM>' \
    >/usr/local/etc/param.xml
  "$tx" -n 4 -m 001122334455 -m 001122334466 -m 001122334477 -m 001122334488 &
  local pid=$!
  for _ in $(polls 6000); do [ -e "$work/done" ] && break; sleep 0.1; done
  kill -TERM $pid
  wait $pid
  echo $? >"$work/a.rc"
}
host_main

# on_b HELPER ARG...: a helper of tests/sandbox/board.sh on B's board;
# on_quad DEV QUADRANT HELPER ARG...: one on that quadrant (960x540) of B's
# output device DEV.
on_b() { KIV_BOARD=$boardb "$@"; }
on_quad() {
  local dev=$1 q=$2
  shift 2
  on_b "$@" "$dev" "${qx[$q]}" "${qy[$q]}" 960 540
}
# counts: "<now us> <compositions of 11> <of 1>" from B's published state.
counts() {
  KIV_BOARD=$boardb "$simctl" media show 2>/dev/null | awk '
    /^time stamps:/ { for (i = 1; i < NF; i++) if ($i == "now") now = $(i + 1) }
    /^[^ ]/ { out = $0 == "outputs:" }
    out && /^  device 11:/ { c11 = $(NF - 1) }
    out && /^  device 1:/ { c1 = $(NF - 1) }
    END { if (now != "" && c11 != "" && c1 != "") print now, c11, c1 }'
}
# rates: two readings at least two seconds apart on B's clock in which both
# devices composed (an output restart in between sets the counts back; the
# next pair is taken then); prints the compositions a second of devices 11
# and 1 and fails above 30 and 60.
rates() {
  local a b
  for _ in $(seq 20); do
    a=$(counts)
    [ -n "$a" ] || { echo "no state published"; return 1; }
    for _ in $(polls 600); do
      b=$(counts)
      [ -n "$b" ] && [ "${b%% *}" -ge $((${a%% *} + 2000000)) ] && break
      sleep 0.1
    done
    awk -v a="$a" -v b="$b" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(y[2] > x[2] && y[3] > x[3]) }' && break
  done
  awk -v a="$a" -v b="$b" 'BEGIN {
    split(a, x, " "); split(b, y, " "); s = (y[1] - x[1]) / 1e6
    d11 = y[2] - x[2]; d1 = y[3] - x[3]
    printf "%d and %d compositions in %.2f s", d11, d1, s
    exit !(s >= 2 && d11 > 0 && d1 > 0 && d11 <= 30 * s + 1 && d1 <= 60 * s + 1) }'
}

"$kivhost" --bridge "$bridge" --board "$boardb" --board-kind ipdecoder --hostname wall --addr 10.7.6.3/24 -- \
  "$wallhost" "$work" >"$work/b.out" 2>"$work/b.err" &
bpid=$!
in_host host_a --bridge "$bridge" --board "$boarda" --hostname TX-001122334455 --mac 00:11:22:33:44:55 \
  --addr 10.7.6.2/24 >"$work/a.log" 2>&1 &

check "A's sources started" wait_for "$work/a.log" '^started' 1 1200
check "B's wall started" wait_for "$work/b.out" '^started' 1 1200
for dev in 11 1; do
  for i in 0 1 2 3; do
    check "device $dev quadrant $i reads source $((i + 1))" on_quad $dev $i wait_frame_code "^id $((i + 1)) frame " 600
  done
done
check "quadrant 0 goes on" on_quad 1 0 frames_advance "*" 10 600
got=$(rates)
rc=$?
echo "wall rates: $got"
check "device 11 composes at most 30 times a second, device 1 at most 60 ($got)" [ "$rc" = 0 ]

touch "$work/del"
check "DelStream of slot 1" wait_for "$work/b.out" '^deleted 1'
for dev in 11 1; do
  check "device $dev: quadrant 1 blank" on_quad $dev 1 wait_frame_code '^no code$' 600
done
check "quadrant 3 still reads source 4" on_quad 1 3 wait_frame_code '^id 4 frame ' 600

touch "$work/add"
check "AddStream takes slot 1" wait_for "$work/b.out" '^added 1 slot 1$'
for dev in 11 1; do
  check "device $dev: quadrant 1 reads the new source" on_quad $dev 1 wait_frame_code '^id 4 frame ' 600
done

touch "$work/cover"
check "a covering window opened in slot 4" wait_for "$work/b.out" '^covered 1 slot 4$'
check "window 0 lies under window 4" grep -q '^num=5, i=0 j=4 w=1 h=1 x=1 y=1 w=1 h=1$' "$work/b.out"
check "window 2 lies under window 4" grep -q '^num=5, i=2 j=4 w=1 h=1 x=1 y=1 w=1 h=1$' "$work/b.out"
# Pictures under way when delivery stopped may still show (for longer on a
# slow machine); then the left quadrants stand still while the right ones go
# on: frozen: two readings of quadrants 0 and 2 the same while quadrant 1
# went on by 15 pictures, within 20 tries.
frozen() {
  local f0 f2
  for _ in $(seq 20); do
    f0=$(on_quad 1 0 frame_number "*") f2=$(on_quad 1 2 frame_number "*")
    on_quad 1 1 frames_advance "*" 15 600 >&2 || return 1
    [ "$(on_quad 1 0 frame_number "*") $(on_quad 1 2 frame_number "*")" = "$f0 $f2" ] && { echo "$f0 $f2"; return 0; }
  done
  echo "quadrants 0 and 2 still moving: $(on_quad 1 0 frame_number "*") $(on_quad 1 2 frame_number "*")" >&2
  return 1
}
check "quadrant 1 goes on" on_quad 1 1 frames_advance "*" 10 600
still=$(frozen)
rc=$?
check "quadrants 0 and 2 frozen ($still) while quadrant 1 goes on" [ "$rc" = 0 ]
check "quadrants 0 and 2 still show sources 1 and 3" \
  [ "$(on_quad 11 0 frame_code | cut -d' ' -f2) $(on_quad 11 2 frame_code | cut -d' ' -f2)" = "1 3" ]
touch "$work/resume"
check "ResumeStreamDelivery" wait_for "$work/b.out" '^resumed'
check "quadrant 0 goes on again" on_quad 1 0 frames_advance "*" 10 600
check "quadrant 2 goes on again" on_quad 1 2 frames_advance "*" 10 600

# The reconnect builds the wall again from source_select: five ids, four
# windows on the grid.
touch "$work/reconnect"
check "the reconnect opens four windows" wait_for "$work/b.out" '^reconnected 4$'
for i in 0 1 2 3; do
  check "after the reconnect quadrant $i reads source $((i + 1))" on_quad 1 $i wait_frame_code "^id $((i + 1)) frame " 600
done
# Single-source mode: the first of two ids fills the output.
touch "$work/single"
check "single-source mode opens one pipeline" wait_for "$work/b.out" '^single 1$'
check "output device 1 shows source 3 full screen" on_b wait_frame_code "^id 3 frame" 600 1 0 0 1920 1080

# users GROUP: B's memberships of the group on eth0 (0 for none).
users() {
  local hex
  hex=$(printf '%02X' $(echo "$1" | tr . ' ' | awk '{ print $4, $3, $2, $1 }'))
  awk -v g="$hex" '/^[0-9]/ { dev = $2 } dev == "eth0" && $1 == g { u = $2 } END { print u + 0 }' "$work/igmp"
}
# wait_users GROUP N: until B holds the group N times.
wait_users() {
  for _ in $(polls 600); do [ "$(users "$1")" = "$2" ] && return 0; sleep 0.1; done
  echo "B holds $1 $(users "$1") times" >&2; return 1
}
# The single-source pipeline's own memberships (video and audio) first.
held() { [ -s "$work/igmp" ] && [ "$(users 224.19.68.119)" -gt 0 ]; }
check "the pipeline holds source 3's group" poll_within 600 held
base=$(users 224.19.68.119)
touch "$work/same"
check "the same first source again" wait_for "$work/b.out" '^same 1$'
check "the membership socket holds source 3's group as well" wait_users 224.19.68.119 $((base + 1))
touch "$work/other"
check "another first source" wait_for "$work/b.out" '^other 1$'
check "source 3's group left" wait_users 224.19.68.119 0
check "source 1's group joined" wait_users 224.19.68.85 "$base"
check "output device 1 shows source 1 full screen" on_b wait_frame_code "^id 1 frame" 600 1 0 0 1920 1080

touch "$work/done"
wait $bpid
rc=$?
check "B ends with status 0 ($rc)" [ "$rc" = 0 ]
wait
check "A's sources end with status 0" [ "$(cat "$work/a.rc" 2>/dev/null)" = 0 ]
show_tails 40 a.log b.out b.err igmp
finish
