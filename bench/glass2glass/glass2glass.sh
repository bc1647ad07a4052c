#!/bin/bash
# Glass to glass across hosts (needs root, like the tests): the IP decoder
# network of the tests (tests/programs/ipdecoder_hosts.sh: encoder hosts
# TX-A ... TX-D at 1280x720@30, GOP 30, and the IP decoder host "Oskerin"),
# measured from outside through the board files by bench/glass2glass:
# - latency per frame shown (median and 95th percentile, ms and frame times)
#   for one source raw and TS and for the 2 x 2 wall, each as a ratio to the
#   one-process floor measured first in the same run;
# - source-switch time from the "e_reconnect:..." datagram until the output
#   first reads the new source, with the special I-frame (the "switchopt"
#   text sent) and without it (a text for another host name: only the
#   regular GOP helps), over SWITCHES switches each, and their ratio;
# - stream-loss time: from stopping the source's encoder to the no-source
#   picture, and from starting it again to its first picture;
# - CPU seconds per minute of each host's program over its life.
#   bench/glass2glass/glass2glass.sh [SECONDS] [SWITCHES]   (defaults 10, 20)
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
export KIV_SOURCE_DIR=$top KIV_BUILD_DIR=${KIV_BUILD_DIR:-$top/build}
secs=${1:-10}
switches=${2:-20}
cmake -S "$top" -B "$KIV_BUILD_DIR" >/dev/null &&
  cmake --build "$KIV_BUILD_DIR" -j "$(nproc)" --target kivstreamtx ipdecoder glass2glass simctl >/dev/null ||
  exit 1
g2g=$KIV_BUILD_DIR/bench/glass2glass/glass2glass
source "$top/tests/sandbox/appliance.sh"
two_host_work g2g gg
export tx_timeout=500
source "$top/tests/programs/ipdecoder_hosts.sh"

# median LINE: the median milliseconds of a glass2glass report line.
median() { sed -n 's/.* median \([0-9.]*\) ms.*/\1/p' <<<"$1" | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# cpu_rate NAME PROGRAM: the program's user + system seconds per minute of
# its life in host NAME.
cpu_rate() {
  "$kivhost" --enter "$work/$1.pid" -- sh -c "cat /proc/\$(pidof -s $2)/stat /proc/uptime" 2>/dev/null |
    awk -v hz="$(getconf CLK_TCK)" 'NR == 1 { cpu = ($14 + $15) / hz; start = $22 / hz } NR == 2 { up = $1 }
      END { if (up > start) printf "%.1f", cpu / (up - start) * 60; else print "n/a" }'
}
# stats TITLE VALUES...: count, median and 95th percentile of numbers.
stats() {
  local title=$1
  shift
  printf '%s\n' "$@" | grep -E '^[0-9.]+$' | sort -n |
    awk -v t="$title" '{ v[NR] = $1 } END { if (!NR) { print t ": no value"; exit }
      printf "%s: %d, median %.1f ms, 95th percentile %.1f ms\n", t, NR, v[int((NR + 1) / 2)], v[int(NR * 0.95 + 0.5) ? int(NR * 0.95 + 0.5) : 1] }'
}

floor=$("$g2g" floor "$secs" | tee /dev/stderr | head -n 1)
floor_ms=$(median "$floor")
start_network
wait_file "$work/o.pid" 1200 && shows 1 || { echo "the IP decoder shows no source" >&2; exit 1; }

line=$("$g2g" measure "$secs" "$work/o.board" "1:$work/TX-A.board:0" | head -n 1)
echo "$line"
echo "single source raw: ratio to the floor $(ratio "$(median "$line")" "$floor_ms")"
tx_cmd TX-A ts && shows 1
line=$("$g2g" measure "$secs" "$work/o.board" "1:$work/TX-A.board:0" | head -n 1)
echo "$line"
echo "single source TS: ratio to the floor $(ratio "$(median "$line")" "$floor_ms")"

# Switches between TX-A and TX-B, with and without the special I-frame.
with=() without=()
seq=100
for i in $(seq "$switches"); do
  for kind in with without; do
    seq=$((seq + 1))
    if [ $((seq % 2)) = 0 ]; then id=1 mac=001122334455; else id=2 mac=001122334466; fi
    name=TX-$mac
    [ $kind = with ] || name=TX-NOSUCHHOST
    oset source_select $mac
    ms=$(on_o "$g2g" switch 30 "$work/o.board" $id "e_reconnect:$mac:$seq" "switchopt x $name:$seq:1")
    if [ $kind = with ]; then with+=("$ms"); else without+=("$ms"); fi
    shows $id >/dev/null 2>&1
  done
done
a=$(stats "switch with the special I-frame" "${with[@]}")
b=$(stats "switch without it" "${without[@]}")
echo "$a"
echo "$b"
echo "GOP period 1000 ms (30 pictures at 30 fps); ratio without/with $(ratio "$(sed -n 's/.*median \([0-9.]*\).*/\1/p' <<<"$b")" \
  "$(sed -n 's/.*median \([0-9.]*\).*/\1/p' <<<"$a")")"

# Stream loss and return.
oset source_select 001122334455
oevent e_reconnect
shows 1
t0=$(date +%s%N)
tx_cmd TX-A stop
ms=$("$g2g" wait 60 "$work/o.board" 250)
echo "stream loss: the no-source picture $ms ms after the encoder stopped (about ten seconds expected)"
tx_cmd TX-A ts
ms=$("$g2g" wait 60 "$work/o.board" 1)
echo "stream back: its first picture $ms ms after the encoder started again"

# The wall.
oset src_overlay_pos "$wall"
oset vw_overlay y
oset source_select "001122334455;001122334466;001122334477;001122334488"
oevent e_reconnect
for i in 0 1 2 3; do shows $((i + 1)) $i; done
settled
"$g2g" measure "$secs" "$work/o.board" "1:$work/TX-A.board:0:0,0,960,540" "2:$work/TX-B.board:0:960,0,960,540" \
  "3:$work/TX-C.board:0:0,540,960,540" "4:$work/TX-D.board:0:960,540,960,540" | tee "$work/wall.txt"
echo "2 x 2 wall: ratio of the first source's median to the floor $(ratio "$(median "$(head -n 1 "$work/wall.txt")")" "$floor_ms")"

for h in TX-A TX-B TX-C TX-D; do
  echo "CPU $h (kivstreamtx): $(cpu_rate $h kivstreamtx) s per minute"
done
echo "CPU Oskerin (ipdecoder): $(cpu_rate o ipdecoder) s per minute"
touch "$work/done"
wait
