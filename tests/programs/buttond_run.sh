#!/bin/bash
# buttond on sandboxed hosts. "/usr/local/bin" is a private tmpfs holding
# stubs of "kivset" and the reset script, and "reboot" is a stub too (first
# on PATH and bound over the machine's own inside the host); each stub
# records its name and arguments. Arguments: buttond simctl.
source "$(dirname "$0")/../sandbox/common.sh"
buttond=$1 simctl=$2

if [ "${3:-}" = --inside ]; then
  work=$4
  for s in /usr/local/bin/kivset /usr/local/bin/reset_to_default.sh "$work/stubs/reboot"; do
    printf '#!/bin/sh\necho "${0##*/} $*" >>%s/calls\n' "$work" >"$s"
    chmod +x "$s"
  done
  export PATH=$work/stubs:$PATH
  calls() { cat "$work/calls" 2>/dev/null; }

  # Started, it has armed the key device's notification (O_ASYNC).
  armed() {
    local fd
    for fd in /proc/$1/fd/*; do
      [ "$(readlink "$fd")" = /dev/keysint ] || continue
      [ $(( 0$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$1/fdinfo/${fd##*/}") & 020000 )) != 0 ] && return 0
    done
    return 1
  }
  start() {
    "$buttond" "$@" >"$work/out" 2>&1 &
    pid=$!
    watch_program $pid "$work/out"
    for i in $(polls 100); do
      armed $pid && return 0
      sleep 0.1
    done
    fail "buttond $* did not arm the key device"
  }
  # wait_calls N: until N commands were recorded (at most 15 s).
  wait_calls() {
    for i in $(polls 150); do
      [ "$(calls | wc -l)" -ge "$1" ] && return 0
      sleep 0.1
    done
    return 1
  }

  check "a fresh board's reset button is released" [ "$("$simctl" button get)" = released ]

  start
  # One write of ten codes: more than one read's worth, one unknown.
  "$simctl" key 21 66 65 22 45 64 46 47 48 49 || fail "simctl key"
  wait_calls 9
  check "known codes run kivset in order: $(calls)" [ "$(calls)" = "kivset vi HDMI
kivset vi HDMI
kivset vi VGA
kivset vi VGA
kivset vi VGA
kivset vi HDMI4
kivset vi HDMI3
kivset vi HDMI2
kivset vi HDMI1" ]
  : >"$work/calls"
  # Ten bytes: codes 49 and 48, then two bytes that are no code.
  printf '\x31\x00\x00\x00\x30\x00\x00\x00\x2f\x00' >/dev/keysint
  wait_calls 2
  "$simctl" key 47
  wait_calls 3
  check "a cut code is dropped: $(calls)" [ "$(calls)" = "kivset vi HDMI1
kivset vi HDMI2
kivset vi HDMI3" ]
  check "reports each key" grep -q '^got key \[HDMI3\] pressed\.$' "$work/out"
  # Without -r the button means nothing.
  : >"$work/calls"
  "$simctl" button press
  sleep 6
  check "no reset without -r: $(calls)" [ -z "$(calls)" ]
  check "still running without -r" kill -0 $pid
  unwatch_program
  kill $pid
  wait $pid 2>/dev/null
  "$simctl" button release

  # With -r: 3 s held and released does nothing; held again, the count
  # starts anew and the reset comes after more than 5 s.
  start -r
  "$simctl" button press
  sleep 3
  "$simctl" button release
  sleep 0.5
  "$simctl" button press
  sleep 4
  check "no reset before 5 s held: $(calls)" [ -z "$(calls)" ]
  # It ends by itself after the reset.
  unwatch_program
  wait_calls 2
  wait $pid
  check "exits 0 after the reset" [ $? = 0 ]
  check "reset script, then reboot: $(calls)" [ "$(calls)" = "reset_to_default.sh 
reboot " ]
  check "tells what it does" grep -q '^got a reset button pushed, now reset to the factory setting, and reboot now\.$' "$work/out"
  check "says rebooting" grep -q '^rebooting\.\.\.$' "$work/out"

  rm /dev/keysint
  "$buttond" 2>"$work/err"
  check "no key device: exit 1" [ $? = 1 ]
  check "no key device: message" grep -q '^ERROR: open /dev/keysint failed: No such file or directory$' "$work/err"
  finish
fi

work=$(mktemp -d /tmp/kivtest-buttond.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs"
"$buttond" -h >"$work/usage"
check "-h: exit 0" [ $? = 0 ]
check "-h: usage" [ "$(cat "$work/usage")" = "buttond [options]
    -h --help           show this help
    -D --daemonize      Daemonize after startup" ]
"$buttond" -x >/dev/null 2>&1
check "unknown option: exit 1" [ $? = 1 ]

# The machine's own reboot is covered inside the host, whatever PATH holds.
printf '#!/bin/sh\necho "reboot $*" >>%s/calls\n' "$work" >"$work/stubs/reboot"
chmod +x "$work/stubs/reboot"
binds=()
for r in /sbin/reboot /usr/sbin/reboot /bin/reboot /usr/bin/reboot; do
  [ -e "$r" ] && binds+=(--bind "$work/stubs/reboot:$r")
done
"$kivhost" --tmpfs /usr/local/bin "${binds[@]}" -- "$0" "$buttond" "$simctl" --inside "$work"
check "inside the host" [ $? = 0 ]
finish
