# shellcheck shell=bash
# The stand-in's board as a script sees it: the frame code an output shows
# and the work LED's writes. Sourced by tests/sandbox/common.sh. The helpers
# run the simctl in $simctl on the board of the host they run in, or on the
# one KIV_BOARD names for the call (KIV_BOARD=$work/b.board frame_code ...).

# frame_code DEV X Y W H: what simctl reads in that rectangle of output
# device DEV: "id I frame F", or what it says instead ("no code").
frame_code() { "$simctl" vo code "$1" "$2" "$3" "$4" "$5" 2>/dev/null; }

# frame_number ID DEV X Y W H: the frame number read there while the place
# shows source ID ("*": any source), else -1.
frame_number() {
  local id=$1 c
  shift
  c=$(frame_code "$@")
  if [[ "$c" =~ ^id\ ([0-9]+)\ frame\ ([0-9]+)$ ]] && { [ "$id" = "*" ] || [ "${BASH_REMATCH[1]}" = "$id" ]; }; then
    echo "${BASH_REMATCH[2]}"
  else
    echo -1
  fi
}

# wait_frame_code REGEX TENTHS DEV X Y W H: until the code read there
# matches REGEX, for at most TENTHS tenths of a second times the wait scale;
# prints what it read last when it gives up.
wait_frame_code() {
  local re=$1 tenths=$2 c=
  shift 2
  for _ in $(polls "$tenths"); do
    c=$(frame_code "$@")
    [[ "$c" =~ $re ]] && return 0
    sleep 0.1
  done
  echo "device $1 at $2,$3 ${4}x$5 shows: $c"
  return 1
}

# frames_advance ID N TENTHS DEV X Y W H: until the place shows source ID
# ("*": any) with a frame number at least N above the first one read there;
# frames_move ID TENTHS DEV X Y W H: until it shows source ID with a frame
# number other than the first one read. Both print "FIRST -> LAST", and
# what they read last when they give up.
frames_advance() {
  local id=$1 n=$2 tenths=$3 first=-1 now=-1
  shift 3
  for _ in $(polls "$tenths"); do
    now=$(frame_number "$id" "$@")
    [ "$first" -lt 0 ] && first=$now
    [ "$first" -ge 0 ] && [ "$now" -ge $((first + n)) ] && { echo "$first -> $now"; return 0; }
    sleep 0.1
  done
  echo "device $1 at $2,$3 ${4}x$5: frame $first -> $now, last read: $(frame_code "$@")"
  return 1
}
frames_move() {
  local id=$1 tenths=$2 first=-1 now=-1
  shift 2
  for _ in $(polls "$tenths"); do
    now=$(frame_number "$id" "$@")
    [ "$first" -lt 0 ] && first=$now
    [ "$now" -ge 0 ] && [ "$now" != "$first" ] && { echo "$first -> $now"; return 0; }
    sleep 0.1
  done
  echo "device $1 at $2,$3 ${4}x$5: frame $first -> $now, last read: $(frame_code "$@")"
  return 1
}

# led_writes PID: the work LED's writes by process PID, oldest first, from
# the board's time-stamped register log: "VALUE SECONDS" per line.
led_writes() { "$simctl" reg log | awk -v pid="$1" '$3 == pid && $4 == "0x201B0020" { print $5, $9 }'; }
