#!/bin/bash
# Glass to glass across hosts (needs root, like the tests): the IP decoder
# network of the tests (tests/programs/ipdecoder_hosts.sh: encoder hosts
# TX-A ... TX-D at 1280x720@30, GOP 30, and the IP decoder host "Oskerin"),
# measured from outside through the board files by bench/glass2glass:
# - latency per frame shown (median and 95th percentile, ms and frame times)
#   in ROUNDS interleaved rounds of: one source raw, the same source as TS,
#   the 2 x 2 wall with every source raw and with every source as TS; each
#   round's TS and wall figures as ratios to the raw single source of the
#   same round, and the medians of the rounds (the TS source as frame times
#   behind the raw one, each wall quadrant in frame times); the one-process
#   floor is measured first;
# - source-switch time from the "e_reconnect:..." datagram until the output
#   first reads the new source, with the special I-frame (the "switchopt"
#   text sent) and without it (a text for another host name: only the
#   regular GOP helps), over SWITCHES switches each, and their ratio;
# - stream-loss time: from stopping the source's encoder to the no-source
#   picture, and from starting it again to its first picture;
# - CPU seconds per minute of each host's program over its life.
#   bench/glass2glass/glass2glass.sh [SECONDS] [SWITCHES] [ROUNDS] [low-delay]
#   (defaults 10, 20, 5); "low-delay" runs the IP decoder with low_delay_mode
#   y, its decoders taking whole frames (by default they take a continuous
#   stream, in which a picture is known complete only when the next begins).
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
export KIV_SOURCE_DIR=$top KIV_BUILD_DIR=${KIV_BUILD_DIR:-$top/build}
secs=${1:-10}
switches=${2:-20}
rounds=${3:-5}
mode=${4:-}
case $mode in
  ''|low-delay) ;;
  *) echo "unknown mode $mode (low-delay, or none for the default)" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$KIV_BUILD_DIR" >/dev/null &&
  cmake --build "$KIV_BUILD_DIR" -j "$(nproc)" --target kivstreamtx ipdecoder glass2glass simctl >/dev/null ||
  exit 1
g2g=$KIV_BUILD_DIR/bench/glass2glass/glass2glass
source "$top/tests/sandbox/appliance.sh"
two_host_work g2g gg
export tx_timeout=500
source "$top/tests/programs/ipdecoder_hosts.sh"
[ "$mode" != low-delay ] || o_params=$(param low_delay_mode y)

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
# percentiles TITLE VALUES...: count, median and 95th percentile of numbers.
percentiles() {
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

# source_ms ID LINES / source_ft ID LINES: a source's median in ms / in
# frame times from a measure's report.
source_ms() { sed -n "s/.*source id $1: .* median \([0-9.]*\) ms (.*/\1/p" <<<"$2" | head -n 1; }
source_ft() { sed -n "s/.*source id $1: .* median [0-9.]* ms (\([0-9.]*\) frame times).*/\1/p" <<<"$2" | head -n 1; }
# mid VALUES...: the median of numbers ("n/a" when there is none).
mid() {
  printf '%s\n' "$@" | grep -E '^-?[0-9.]+$' | sort -g |
    awk '{ v[NR] = $1 } END { if (!NR) print "n/a"; else printf "%.2f", v[int((NR + 1) / 2)] }'
}
diff_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b != "") printf "%.2f", a - b; else print "n/a" }'; }
single() { "$g2g" measure "$secs" "$work/o.board" "1:$work/TX-A.board:0"; }
# wall_measure [DEV]: the four quadrants on output device DEV (default 1).
wall_measure() {
  "$g2g" measure "$secs" "$work/o.board:${1:-1}" "1:$work/TX-A.board:0:0,0,960,540" "2:$work/TX-B.board:0:960,0,960,540" \
    "3:$work/TX-C.board:0:0,540,960,540" "4:$work/TX-D.board:0:960,540,960,540"
}
to_wall() {
  oset src_overlay_pos "$wall"
  oset vw_overlay y
  oset source_select "001122334455;001122334466;001122334477;001122334488"
  oevent e_reconnect
  for i in 0 1 2 3; do shows $((i + 1)) $i || return 1; done
  settled
}
to_single() {
  oset vw_overlay n
  oset source_select 001122334455
  oevent e_reconnect
  shows 1 && settled
}

# Interleaved rounds: conditions that drift over the run (the machine's
# load, the clocks' phases after a restart) fall on every kind alike.
raw_ms=() raw_ft=() ts_ms=() ts_behind=() ts_ratio=()
declare -A wall_ft wall_ratio
for r in $(seq "$rounds"); do
  tx_cmd TX-A raw && shows 1 || { echo "round $r: TX-A raw not shown" >&2; exit 1; }
  line=$(single)
  echo "round $r, single source raw: $(head -n 1 <<<"$line")"
  raw_ms+=("$(source_ms 1 "$line")") raw_ft+=("$(source_ft 1 "$line")")
  tx_cmd TX-A ts && shows 1 || { echo "round $r: TX-A TS not shown" >&2; exit 1; }
  line=$(single)
  echo "round $r, single source TS: $(head -n 1 <<<"$line")"
  ts_ms+=("$(source_ms 1 "$line")")
  ts_behind+=("$(diff_of "$(source_ft 1 "$line")" "${raw_ft[-1]}")")
  ts_ratio+=("$(ratio "${ts_ms[-1]}" "${raw_ms[-1]}")")
  echo "round $r: TS behind raw $(diff_of "$(source_ft 1 "$line")" "${raw_ft[-1]}") frame times, ratio TS/raw ${ts_ratio[-1]}"
  tx_cmd TX-A raw && to_wall || { echo "round $r: the wall does not come up" >&2; exit 1; }
  for kind in raw ts; do
    if [ $kind = ts ]; then
      tx_all ts && for i in 0 1 2 3; do shows $((i + 1)) $i || exit 1; done
    fi
    # The virtual output device 11 composes the windows, which then go
    # through the main group to the output: sampled at the same time, it
    # tells the wall's own stage from the output's.
    wall_measure 11 >"$work/wall11.txt" &
    line=$(wall_measure)
    wait $!
    printf '%s\n' "$line" | sed "s/^/round $r, wall $kind: /"
    sed "s/^/round $r, wall $kind, virtual output: /" "$work/wall11.txt"
    for i in 1 2 3 4; do
      wall_ft[$kind$i]+=" $(source_ft $i "$line")"
      wall_ratio[$kind$i]+=" $(ratio "$(source_ms $i "$line")" "${raw_ms[-1]}")"
    done
  done
  tx_all raw && to_single || { echo "round $r: back to one source failed" >&2; exit 1; }
done
echo "single source raw, median of $rounds rounds: $(mid "${raw_ms[@]}") ms, $(mid "${raw_ft[@]}") frame times;" \
  "ratio to the floor $(ratio "$(mid "${raw_ms[@]}")" "$floor_ms")"
echo "single source TS, median of $rounds rounds: $(mid "${ts_ms[@]}") ms; behind the raw source" \
  "$(mid "${ts_behind[@]}") frame times (goal at most 0.35); ratio TS/raw $(mid "${ts_ratio[@]}")"
for kind in raw ts; do
  for i in 1 2 3 4; do
    # shellcheck disable=SC2086
    echo "2 x 2 wall, every source $kind, quadrant $i, median of $rounds rounds: $(mid ${wall_ft[$kind$i]}) frame times" \
      "(goal at most 2.0); ratio to the raw single source $(mid ${wall_ratio[$kind$i]})"
  done
done
tx_cmd TX-A ts && shows 1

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
a=$(percentiles "switch with the special I-frame" "${with[@]}")
b=$(percentiles "switch without it" "${without[@]}")
echo "$a"
echo "$b"
echo "GOP period 1000 ms (30 pictures at 30 fps); ratio without/with $(ratio "$(sed -n 's/.*median \([0-9.]*\).*/\1/p' <<<"$b")" \
  "$(sed -n 's/.*median \([0-9.]*\).*/\1/p' <<<"$a")")"

# Stream loss and return.
oset source_select 001122334455
oevent e_reconnect
shows 1
tx_cmd TX-A stop
ms=$("$g2g" wait 60 "$work/o.board" 250)
echo "stream loss: the no-source picture $ms ms after the encoder stopped (about ten seconds expected)"
tx_cmd TX-A ts
ms=$("$g2g" wait 60 "$work/o.board" 1)
echo "stream back: its first picture $ms ms after the encoder started again"

for h in TX-A TX-B TX-C TX-D; do
  echo "CPU $h (kivstreamtx): $(cpu_rate $h kivstreamtx) s per minute"
done
echo "CPU Oskerin (ipdecoder): $(cpu_rate o ipdecoder) s per minute"
touch "$work/done"
wait
