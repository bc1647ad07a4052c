#!/bin/bash
# The shared check helpers of tests/sandbox/common.sh: one command or one
# quoted expression per check, every part of a compound condition inside it,
# and a check without a command fails.
set -u
source "$(dirname "$0")/common.sh"
work=$(mktemp -d /tmp/kivtest-checks.XXXXXX)
trap 'rm -rf "$work"' EXIT
result() { echo "$1" >>"$work/result"; }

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

step "a step that fails" '[ 1 = 1 ] && false'
step "a step that passes" '[ 1 = 1 ] && true'
step "a step without a command"
check "step records each outcome ($(tr '\n' ',' <"$work/result"))" \
  [ "$(cat "$work/result")" = "$(printf '%s\n' "FAIL a step that fails" "ok a step that passes" \
    "FAIL a step without a command")" ]
finish
