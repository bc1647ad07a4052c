#!/bin/bash
# mixercmd as a process on a sandboxed host with the board stand-in on
# 128.0.0.1: the texts the board logs, the messages and exit statuses of
# bad command lines (which never connect), the usage, and the warning when
# no board answers. Runs inside the host. Arguments: mixercmd, mixboard.
source "$(dirname "$0")/../sandbox/common.sh"
mixercmd=$1
mixboard=$2
work=$(mktemp -d /tmp/kivtest-mixercmd.XXXXXX)
board_pid=
trap '[ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null; rm -rf "$work"' EXIT

# poll_until SECONDS command...: polls every 0.1 s, for SECONDS times the
# wait scale.
poll_until() {
  local tries=$(($1 * 10 * wait_scale))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
log_is() { [ "$(cat "$work/board.log" 2>/dev/null)" = "$(printf '%b' "$1")" ]; }

"$mixboard" --log "$work/board.log" --counters "$work/counters" >"$work/board.out" 2>&1 &
board_pid=$!
check "the board starts" poll_until 20 grep -q 'mixboard: ready' "$work/board.out"

usage="usage:
$mixercmd [options]
 OPTIONS:
    -h --help                   show this help
    -c --command                command need send to audio mixer
                                command: reset reboot standby wakeup
    -a --adj-amp-volume=VOLUME  adjust ampfilier volume
                                VOLUME: unit dB"

# Bad command lines: message, usage, status; nothing reaches the board.
# (option arguments, expected output, expected status)
while IFS='|' read -r args expected status; do
  out=$("$mixercmd" $args 2>/dev/null)
  got=$?
  check "'$args' exits $status, not $got" [ "$got" = "$status" ]
  printf -v message '%b' "$expected"
  check "'$args' prints <$out>" [ "$out" = "$message$usage" ]
done <<'CASES'
-c Reset|unknown command: Reset|3
-c standby -c bogus|unknown command: bogus|3
|what do you want to do?\n|2
-x|not support ?\n|1
-h||0
--help||0
CASES

check "no bad command line connected" eval '! grep -q "connections [1-9]" "$work/counters" 2>/dev/null'
out=$("$mixercmd" -c standby -a 3)
check "standby and volume exit 0" [ $? = 0 ]
check "standby and volume print nothing: <$out>" [ -z "$out" ]
check "the board logs standby then the volume" poll_until 10 log_is '<Standby></Standby>\n<AmplifierVolume>3</AmplifierVolume>'
# (Both texts normally go in one exchange; when the first exchange ends
# before the second text is queued, the second goes in another.)
# (A loaded machine once failed the two checks above: show what the board saw.)
[ "$failures" = 0 ] || { cat "$work/board.log" "$work/counters" "$work/board.out"; } >&2

: >"$work/board.log"
"$mixercmd" --adj-amp-volume=-6 >/dev/null
check "-a -6 exits 0" [ $? = 0 ]
check "the board logs the volume -6" poll_until 10 log_is '<AmplifierVolume>-6</AmplifierVolume>'

: >"$work/board.log"
"$mixercmd" -c wakeup -c reboot >/dev/null
check "a later -c replaces the earlier" poll_until 10 log_is '<Reboot></Reboot>'

# Boards that never announce themselves: mixercmd waits its 3.1 s, warns,
# exits 0, and the wait costs little CPU (under a fifth of the wall time;
# a wait on write readiness uses a whole core) and at most one connection
# per 100 ms.
kill "$board_pid"
wait "$board_pid"
board_pid=
while IFS='|' read -r what options; do
  rm -f "$work/counters" "$work/board.out"
  # shellcheck disable=SC2086
  "$mixboard" $options --counters "$work/counters" >"$work/board.out" 2>&1 &
  board_pid=$!
  check "$what: the board starts" poll_until 20 grep -q 'mixboard: ready' "$work/board.out"
  TIMEFORMAT='%R %U %S'
  times=$( { time "$mixercmd" -c reset >"$work/out" 2>/dev/null; } 2>&1 )
  check "$what: warns: <$(cat "$work/out")>" [ "$(cat "$work/out")" = "WARN: wait for mixer board timeout." ]
  read -r real user sys <<<"$times"
  check "$what: cpu ${user}+${sys} s in ${real} s" awk -v r="$real" -v u="$user" -v s="$sys" 'BEGIN { exit !(u + s < 0.2 * r) }'
  # The board writes its last counters as it ends.
  kill "$board_pid"
  wait "$board_pid"
  board_pid=
  conns=$(awk '$1 == "connections" { print $2 }' "$work/counters")
  check "$what: $conns connections in ${real} s" awk -v c="${conns:-0}" -v r="$real" 'BEGIN { exit !(c >= 1 && c <= r * 10 + 2) }'
done <<'CASES'
silent|--no-elements
malformed text|--greeting x<<><FBSuppress><Band>-12</Bnd>
closing at once|--close-at-once
CASES

# No board: the warning after the wait, still status 0.
out=$("$mixercmd" -c reset)
got=$?
check "no board exits 0, not $got" [ "$got" = 0 ]
check "no board warns: <$out>" [ "$out" = "WARN: wait for mixer board timeout." ]

finish
