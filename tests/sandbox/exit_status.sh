#!/bin/bash
# The launcher hands back the command's exit status, with and without a PID
# namespace; its own errors (bad options) are 125 and start nothing.
source "$(dirname "$0")/common.sh"

# expected status | launcher options and command
cases=(
  "0|-- true"
  "1|-- false"
  "42|-- sh -c 'exit 42'"
  "143|-- sh -c 'kill -TERM \$\$'"
  "127|-- kivhost-test-no-such-program"
  "3|--no-pid -- sh -c 'exit 3'"
  "0|--no-pid -- true"
  "125|--addr 10.0.0.300/24 -- true"
  "125|--hostname a/b -- true"
  "125|--bridge ../x -- true"
  "125|--tmpfs relative/dir -- true"
  "125|--bogus -- true"
  "125|--bind /kivhost-test-missing:/usr/local/etc/x -- true"
)
for c in "${cases[@]}"; do
  want=${c%%|*}
  eval "set -- ${c#*|}"
  "$kivhost" "$@" 2>/dev/null
  got=$?
  check "'${c#*|}' exits $want (got $got)" [ "$got" = "$want" ]
done
finish
