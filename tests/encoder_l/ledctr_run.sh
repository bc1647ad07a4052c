#!/bin/bash
# The work LED driven by another process on a sandboxed host of the lite
# encoder's board, seen from outside: the board kind, the LED's level and
# meaning, and the rhythm in the time-stamped register log.
# Runs inside the host (SANDBOX). Arguments: ledctrrun simctl.
run=$1 simctl=$2
source "$(dirname "$0")/../sandbox/common.sh"
writes_at_least() { [ "$(led_writes "$1" | wc -l)" -ge "$2" ]; }
led_is() { [ "$("$simctl" led get work)" = "$1" ]; }

[ "$("$simctl" board kind)" = encoderlite ] || fail "board kind: $("$simctl" board kind)"

# Model 10: lit from start-up until shutdown, no thread.
"$run" 10 &
steady=$!
watch_program $steady
poll_within 100 writes_at_least $steady 1 || fail "model 10 never lit the LED"
led_is "low lit" || fail "model 10 running: $("$simctl" led get work)"
unwatch_program
kill -TERM $steady
wait $steady || fail "model 10 exit status $?"
led_is "high dark" || fail "model 10 after shutdown: $("$simctl" led get work)"
[ "$(led_writes $steady | cut -d' ' -f1 | tr '\n' ' ')" = "0x00000000 0x00000008 " ] ||
  fail "model 10 writes: $(led_writes $steady)"

# Model 7: Apply lights it, then the thread holds it lit and dark in turn.
"$run" 7 &
blink=$!
watch_program $blink
poll_within 200 writes_at_least $blink 5 || fail "model 7 wrote: $(led_writes $blink)"
poll_within 50 led_is "low lit" || fail "model 7 never seen lit"
poll_within 50 led_is "high dark" || fail "model 7 never seen dark"
unwatch_program
kill -TERM $blink
wait $blink || fail "model 7 exit status $?"
led_is "high dark" || fail "model 7 after shutdown: $("$simctl" led get work)"
# After Apply's write, four writes of the thread alternate, each level held
# 1.2 s (a generous bound above for a loaded machine); the last write darkens.
led_writes $blink | awk '
  NR == 1 && $1 != "0x00000000" { print "Apply wrote " $1; bad = 1 }
  NR >= 2 && NR <= 5 {
    want = NR % 2 ? "0x00000008" : "0x00000000"
    if ($1 != want) { print "write " NR " is " $1; bad = 1 }
    if (NR >= 3 && ($2 - last < 1.199 || $2 - last > 6)) { print "level held " $2 - last " s"; bad = 1 }
    last = $2
  }
  { final = $1 }
  END { if (NR < 6 || final != "0x00000008") { print NR " writes, the last " final; bad = 1 }; exit bad }
' >&2 || fail "model 7 rhythm: $(led_writes $blink | tr '\n' ',')"

finish
