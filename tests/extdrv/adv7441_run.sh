#!/bin/bash
# The ADV7441 model seen from several processes of a sandboxed lite encoder
# host: a scenario set with simctl reaches a running program at its next
# transfer, simctl shows the chip's state, and a malformed scenario changes
# nothing. Runs inside the host (SANDBOX). Arguments: adv7441probe simctl.
probe=$1 simctl=$2
source "$(dirname "$0")/../sandbox/common.sh"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

[ "$("$simctl" board kind)" = encoderlite ] || fail "board kind: $("$simctl" board kind)"
"$simctl" signal hdmi1 none || fail "simctl signal hdmi1 none"

"$probe" >"$out" &
probe_pid=$!
poll_within 100 grep -qx "signal 0" "$out" || fail "the program never saw port A without a signal: $(cat "$out")"
"$simctl" signal hdmi1 1920x1080p60 || fail "simctl signal hdmi1 1920x1080p60"
poll_within 100 grep -qx "signal 1 width 1920 total 2200" "$out" || fail "the program never saw the source: $(cat "$out")"
wait $probe_pid || fail "adv7441probe exit status $?"

show=$("$simctl" signal show)
for line in "hdmi1  1920x1080p60" "hdmi2  none" \
  "adv7441 port A (hdmi1): signal; port B (hdmi2): no signal" \
  "adv7441 selected: hdmi1 (main 0x05 = 0x05, main 0x00 = 0x00, HDMI 0x00 = 0x00)" \
  "adv7441 reports: signal, audio yes, TMDS 0x06 = 140, hdcp status no" \
  "adv7441 hdcp enable: on (HDMI 0x02 = 0x00); internal edid select 0x33:0x73 = 0x00" \
  "adv7441 edid write protect: off"; do
  grep -qxF "$line" <<<"$show" || fail "signal show lacks <$line>: $show"
done
dump=$("$simctl" chip dump adv7441.hdmi)
[ "$(head -1 <<<"$dump")" = "00: 00 08 00 00 00 00 00 00 00 00 00 00 00 00 00 00" ] ||
  fail "chip dump adv7441.hdmi: $dump"

# Malformed scenarios: status 1, a message, nothing changed.
for bad in "1920x1080q60" "1920x1080p60 audio=48000/12" "1920x1080p60 pol=1,1"; do
  "$simctl" signal hdmi1 $bad 2>"$out"
  status=$?
  [ $status = 1 ] || fail "simctl signal hdmi1 $bad: status $status"
  [ -s "$out" ] || fail "simctl signal hdmi1 $bad: no message"
done
"$simctl" signal cvbs secam 2>/dev/null && fail "simctl signal cvbs secam accepted"
grep -qxF "hdmi1  1920x1080p60" <<<"$("$simctl" signal show)" || fail "a refused scenario changed hdmi1"
grep -qxF "cvbs   none" <<<"$("$simctl" signal show)" || fail "a refused scenario changed cvbs"

"$simctl" adv7441 edid-wp on || fail "simctl adv7441 edid-wp on"
grep -qxF "adv7441 edid write protect: on" <<<"$("$simctl" signal show)" || fail "write protect not shown"

finish
