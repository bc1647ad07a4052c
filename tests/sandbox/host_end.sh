#!/bin/bash
# A host ends with its launcher: a caller that kills the launcher (as the
# scenario scripts' clean-up does) leaves nothing of the host running, and the
# launcher passes its standard input on.
source "$(dirname "$0")/common.sh"
work=$(mktemp -d /tmp/kivtest-hostend.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The host's own loop would run for two minutes.
"$kivhost" --pidfile "$work/pid" -- bash -c "for i in \$(seq 1200); do sleep 0.1; done" &
launcher=$!
check "host started" wait_file "$work/pid"
pid=$(cat "$work/pid")
check "host runs" kill -0 "$pid"
kill "$launcher"
gone=1
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || { gone=0; break; }; sleep 0.1; done
check "host ended with its launcher" [ "$gone" = 0 ]
kill -KILL "$pid" 2>/dev/null
wait "$launcher"

check "standard input reaches the host" [ "$(echo through | "$kivhost" -- cat)" = through ]
finish
