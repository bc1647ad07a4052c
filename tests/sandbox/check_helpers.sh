#!/bin/bash
# The shared check helpers of tests/sandbox/common.sh: one command or one
# quoted expression per check, every part of a compound condition inside it,
# and a check without a command fails; a step's outcome goes to the host's
# result file (result, tests/sandbox/appliance.sh); the board's frame-code
# and LED helpers (tests/sandbox/board.sh) read what simctl says.
set -u
source "$(dirname "$0")/appliance.sh"
one_host_work checks
results=$work/h.result

# inner WHAT...: runs `check WHAT...` in a subshell with its own tally and
# prints that tally.
inner() { (failures=0; check "$@" 2>/dev/null; echo "$failures"); }

a=x b=x
outcome=$(inner "compound expression, second part false" '[ -n "$a" ] && [ "$a" != "$b" ]')
check "a compound expression fails when its second part does ($outcome)" [ "$outcome" = 1 ]
outcome=$(inner "compound expression, true" '[ -n "$a" ] && [ "$a" = "$b" ]')
check "a compound expression passes when every part holds ($outcome)" [ "$outcome" = 0 ]
outcome=$(inner "one command" grep -q nothing-like-this "$0.missing")
check "a failing command fails ($outcome)" [ "$outcome" = 1 ]
outcome=$(inner "no command")
check "a check without a command fails ($outcome)" [ "$outcome" = 1 ]
outcome=$(inner "one argument with blanks" "test 1 = 2")
check "one argument is evaluated as an expression ($outcome)" [ "$outcome" = 1 ]

# poll_within and poll try the command until it succeeds, at most the bound
# times the wait scale: the status and how many times the command ran, for
# a command that succeeds from its N-th call on (counted N).
counted() {
  echo x >>"$work/calls"
  [ "$(wc -l <"$work/calls")" -ge "$1" ]
}
# calls SCALE COMMAND...: "STATUS CALLS" of COMMAND with the wait scale SCALE.
calls() {
  local scale=$1
  shift
  rm -f "$work/calls"
  (KIV_WAIT_SCALE=$scale; source "$(dirname "$0")/common.sh"; "$@"; echo "$? $(wc -l <"$work/calls")")
}
while read -r scale want cmd; do
  want=${want/_/ }
  # shellcheck disable=SC2086 # the case's words
  got=$(calls "$scale" $cmd)
  check "$cmd at wait scale $scale: status and calls $want ($got)" [ "$got" = "$want" ]
done <<'CASES'
1 0_3 poll_within 5 counted 3
1 1_5 poll_within 5 counted 9
2 0_9 poll_within 5 counted 9
3 1_15 poll_within 5 counted 99
1 0_7 poll counted 7
CASES

# A watched program that ends (watch_program) ends the script at the next
# poll, with its exit status and the last lines of its files, long before
# the poll's bound; a command substitution that waits only stops. Inside a
# host with a result file the failure is a step and the lines are notes,
# which host_results prints; after unwatch_program its end is nothing, and
# the waits run to their bounds.
# watched TENTHS PRELUDE...: "STATUS CALLS" of a shell that runs PRELUDE,
# starts a program (status 3, a line on stderr) and waits in a command
# substitution, then itself (both bounded by TENTHS); its stdout and stderr
# in $work/w.stdout and w.stderr.
watched() {
  rm -f "$work/calls" "$work/w.result"
  printf '%s\n' one two three >"$work/w.log"
  bash -c 'source "$1/appliance.sh"; work=$2; eval "$4"
    sh -c "echo it broke >&2; exit 3" 2>"$work/w.out" &
    watch_program $! "$work/w.out" "$work/w.log"
    $5
    got=$(poll_within "$3" counted 100000; echo unreached)
    echo "substitution: $? <$got>"
    poll_within "$3" counted 100000
    echo "after the wait"' sh "$(dirname "$0")" "$work" "$@" >"$work/w.stdout" 2>"$work/w.stderr"
  echo "$? $(wc -l <"$work/calls")"
}
export -f counted
# The program's lines as they follow its failure, each after PREFIX.
lines_after() { printf "${1:-}%s\n" "== $work/w.out" "it broke" "== $work/w.log" one two three; }
what="the program under test (pid) ended with status 3 while the test waited; its last lines:"
without_pid() { sed 's/(pid [0-9]*)/(pid)/' "$@"; }
got=$(watched 300 '')
check "a watched program's end ends the script before any bound ($got, $(cat "$work/w.stdout"))" \
  '[ "${got% *}" = 1 ] && [ "${got#* }" -lt 300 ] && [ "$(cat "$work/w.stdout")" = "substitution: 1 <>" ]'
check "its end is a failure with the status and the last lines ($(tr '\n' '|' <"$work/w.stderr"))" \
  [ "$(without_pid "$work/w.stderr")" = "$(echo "FAIL: $what"; lines_after; echo "1 check(s) failed")" ]
got=$(watched 300 'KIV_HOST_RUN=x results=$work/w.result')
check "in a host: the script ends before any bound ($got), nothing on stderr ($(cat "$work/w.stderr"))" \
  '[ "${got% *}" = 1 ] && [ "${got#* }" -lt 300 ] && [ ! -s "$work/w.stderr" ]'
check "in a host: a failed step and the lines as notes ($(tr '\n' '|' <"$work/w.result"))" \
  [ "$(without_pid "$work/w.result")" = "$(echo "FAIL $what"; lines_after "note ")" ]
got=$( (failures=0; host_results "$work/w.result" "^ok the end" 2>&1; echo "$failures") | without_pid)
check "host_results prints the notes, fails the step and the missing end ($got)" \
  [ "$got" = "$(echo "FAIL: $what"; lines_after; echo "FAIL: every step ran"; echo 2)" ]
# Two waits of 3 tenths each, times the wait scale.
got=$(watched 3 '' unwatch_program)
check "unwatched: the waits run to their bounds ($got, $(tr '\n' '|' <"$work/w.stdout"))" \
  '[ "$got" = "0 $((6 * wait_scale))" ] && [ "$(cat "$work/w.stdout")" = "$(printf "%s\n" "substitution: 0 <unreached>" "after the wait")" ]'

# The board's helpers against a simctl that answers each "vo code" with the
# next line of $work/codes (noting its arguments) and "reg log" with
# $work/reglog.
simctl=$work/simctl
cat >"$simctl" <<'EOF'
#!/bin/bash
case "$1 $2" in
"vo code")
  n=$(($(cat "$work/n" 2>/dev/null || echo 0) + 1))
  echo "$n" >"$work/n"
  echo "$*" >"$work/args"
  sed -n "${n}p" "$work/codes"
  ;;
"reg log") cat "$work/reglog" ;;
esac
EOF
chmod +x "$simctl"
# CODES|WANT|COMMAND: the codes read in turn, and "STATUS OUTPUT" of the
# command (the status alone when it fails).
set -f
while IFS='|' read -r codes want cmd; do
  tr , '\n' <<<"$codes" >"$work/codes"
  rm -f "$work/n"
  # shellcheck disable=SC2086 # the case's words
  got=$($cmd)
  rc=$?
  [ $rc = 0 ] || got=
  check "$cmd over $codes: $want ($rc $got)" [ "$rc${got:+ $got}" = "$want" ]
done <<'CASES'
id 5 frame 10,id 5 frame 10,id 5 frame 11|0 10 -> 11|frames_advance 5 1 5 1 0 0 1920 1080
id 2 frame 10,id 3 frame 15,id 4 frame 20|0 10 -> 20|frames_advance * 10 5 1 0 0 960 540
id 2 frame 10,id 3 frame 15,id 4 frame 19|1|frames_advance * 10 3 1 0 0 960 540
id 6 frame 10,id 6 frame 11,id 6 frame 12|1|frames_advance 5 1 3 1 0 0 1920 1080
no code,id 1 frame 7,id 1 frame 3|0 7 -> 3|frames_move 1 5 1 0 0 1920 1080
id 1 frame 7,id 1 frame 3,id 1 frame 8|0 7 -> 8|frames_advance 1 1 5 1 0 0 1920 1080
id 1 frame 7,id 2 frame 9,id 1 frame 7|1|frames_move 1 3 1 0 0 1920 1080
no code,id 250 frame 0|0|wait_frame_code ^id.250.frame.0$ 5 1 0 0 1920 1080
no code,id 251 frame 0|1|wait_frame_code ^id.250.frame.0$ 2 1 0 0 1920 1080
id 9 frame 4|0 4|frame_number 9 3 0 0 720 480
id 9 frame 4|0 -1|frame_number 8 3 0 0 720 480
CASES
set +f
check "frame_code asks for the place given ($(cat "$work/args"))" [ "$(cat "$work/args")" = "vo code 3 0 0 720 480" ]
printf '%s\n' "w 1 42 0x201B0020 0x00000008 - - - 1.5" "w 2 43 0x201B0020 0x00000000 - - - 1.6" \
  "w 3 42 0x201B0024 0x00000001 - - - 1.7" "w 4 42 0x201B0020 0x00000000 - - - 1.8" >"$work/reglog"
check "led_writes: one process's LED writes in order ($(led_writes 42 | tr '\n' ,))" \
  [ "$(led_writes 42 | tr '\n' ,)" = "0x00000008 1.5,0x00000000 1.8," ]

step "a step that fails" '[ 1 = 1 ] && false'
step "a step that passes" '[ 1 = 1 ] && true'
step "a step without a command"
check "step records each outcome ($(tr '\n' ',' <"$results"))" \
  [ "$(cat "$results")" = "$(printf '%s\n' "FAIL a step that fails" "ok a step that passes" \
    "FAIL a step without a command")" ]
finish
