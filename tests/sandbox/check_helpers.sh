#!/bin/bash
# The shared check helpers of tests/sandbox/common.sh: one command or one
# quoted expression per check, every part of a compound condition inside it,
# and a check without a command fails; a step's outcome goes to the host's
# result file (result, tests/sandbox/appliance.sh).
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

step "a step that fails" '[ 1 = 1 ] && false'
step "a step that passes" '[ 1 = 1 ] && true'
step "a step without a command"
check "step records each outcome ($(tr '\n' ',' <"$results"))" \
  [ "$(cat "$results")" = "$(printf '%s\n' "FAIL a step that fails" "ok a step that passes" \
    "FAIL a step without a command")" ]
finish
