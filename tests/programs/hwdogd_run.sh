#!/bin/bash
# hwdogd a b on a sandboxed host: it arms the SoC watchdog, feeds it only
# while both a and b send heartbeats, and the board resets once b stops.
# Runs inside the host (SANDBOX). Arguments: hwdogd simctl.
hwdogd=$1 simctl=$2
source "$(dirname "$0")/../sandbox/common.sh"

# The board's watchdog clock runs 5 times fast: 30 s of time-out become 6 s.
"$simctl" input set wdt.clock_hz 15000000 || exit 1
wdt() { "$simctl" wdt show | sed -n "s/^$1 //p"; }
# wait_wdt TENTHS VALUE FIELD: until the watchdog's FIELD reads VALUE.
wait_wdt() {
  local i
  for i in $(polls "$1"); do
    [ "$(wdt "$3")" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# Sends heartbeats of the given names every 0.2 s until killed.
beat() {
  while :; do
    for n in "$@"; do
      printf 'HEARTBEAT_REQ:%s' "$n" | socat -u - UDP4-SENDTO:127.0.0.1:20010 2>/dev/null
    done
    sleep 0.2
  done
}

out=$("$hwdogd")
[ $? = 0 ] && [ "$(echo "$out" | head -n 1)" = "$hwdogd DogNameList" ] || fail "usage without arguments: $out"

"$hwdogd" a b &
dog=$!
watch_program $dog
wait_wdt 50 0x3 control || fail "interrupt and reset enabled"
[ "$(wdt load)" = 0x02AEA540 ] || fail "armed with 45000000: $("$simctl" wdt show)"

beat a &
only_a=$!
sleep 2
[ "$(wdt feeds)" = 0 ] || fail "fed with only a heard: $(wdt feeds)"
kill $only_a; wait $only_a 2>/dev/null

# Both for longer than the time-out: fed, no reset.
beat a b &
both=$!
sleep 9
kill $both; wait $both 2>/dev/null
# Counted once b has stopped: a round that b's last heartbeat completes may
# still feed once more.
feeds=$(wdt feeds)
[ "$feeds" -ge 5 ] || fail "fed while both beat: $feeds"
[ "$(wdt resets)" = 0 ] || fail "reset while both beat: $("$simctl" wdt show)"

# b stops: no more feeds, and the watchdog runs out.
beat a &
only_a=$!
wait_wdt 300 1 resets || fail "no reset after b stopped: $("$simctl" wdt show)"
[ "$(wdt feeds)" -le $((feeds + 1)) ] || fail "fed after b stopped"
unwatch_program
kill $only_a $dog
wait 2>/dev/null
[ $failures = 0 ] || exit 1
echo PASS
