#!/bin/bash
# remoteeventd on host B, messages multicast from host A over a bridge. B
# runs three daemons (SO_REUSEADDR: each gets every message): -t oskerin,
# --device-type OSKERIN and none. The script is a stub on PATH that records
# its arguments into the file named by $REC. Argument: remoteeventd.
source "$(dirname "$0")/../sandbox/common.sh"
remoteeventd=$1
two_host_work remoteevent kr

mkdir "$work/stubs"
cat >"$work/stubs/remote_event_mgr.sh" <<'SH'
#!/bin/sh
{ printf 'call'; for a in "$@"; do printf ' <%s>' "$a"; done; echo; } >>"$REC"
SH
chmod +x "$work/stubs/remote_event_mgr.sh"

out=$("$remoteeventd" -h)
check "-h: exit 0" [ $? = 0 ]
check "-h: usage" [ "$out" = "$remoteeventd [options]
    -h --help           show this help
    -D --daemonize      Daemonize after startup" ]
"$remoteeventd" --bogus >/dev/null 2>&1
check "unknown option: exit 1" [ $? = 1 ]

"$kivhost" --bridge "$bridge" --hostname b --addr 10.9.1.3/24 -- bash -c "
  export PATH=$work/stubs:\$PATH
  REC=$work/rec1 '$remoteeventd' -t oskerin >$work/out1 2>&1 &
  REC=$work/rec2 '$remoteeventd' --device-type OSKERIN >$work/out2 2>&1 &
  REC=$work/rec3 '$remoteeventd' >$work/out3 2>&1 &
  for i in \$(seq $((1200 * wait_scale))); do [ -e $work/done ] && break; sleep 0.1; done
  kill \$(jobs -p)" &

# send_until TEXT PATTERN: multicasts TEXT from host A every 0.3 s until
# every daemon recorded a call matching PATTERN (B may join late).
send_until() {
  "$kivhost" --bridge "$bridge" --hostname a --addr 10.9.1.2/24 -- bash -c '
    for i in $(seq "$4"); do
      printf "%s" "$1" | socat -u - UDP4-DATAGRAM:226.1.0.0:1234 2>/dev/null
      sleep 0.3
      for r in rec1 rec2 rec3; do grep -qF -- "$2" "$3/$r" 2>/dev/null || continue 2; done
      exit 0
    done
    exit 1' sh "$1" "$2" "$work" $((200 * wait_scale))
}

send_until "power  on" "<power> <on>"
check "message delivered to all three" [ $? = 0 ]
check "model from -t oskerin" grep -qx "call <Oskerin> <power> <on>" "$work/rec1"
check "model from --device-type OSKERIN" grep -qx "call <Oskerin> <power> <on>" "$work/rec2"
check "no model without -t" grep -qx "call <power> <on>" "$work/rec3"
check "unknown type is reported" grep -q "^unknown device type g_eDEVType=10002$" "$work/out3"
check "message is printed" grep -q "^receive a message, <power  on>.$" "$work/out1"
check "command is printed" grep -q "^fork cmd=remote_event_mgr.sh Oskerin power  on$" "$work/out1"

# Shell syntax in a message stays words.
evil="a; touch $work/x1 \$(touch $work/x2) \`touch $work/x3\` | touch $work/x4 && touch $work/x5"
send_until "$evil" "<a;> <touch> <$work/x1>"
check "injection message delivered" [ $? = 0 ]
for n in 1 2 3 4 5; do
  check "message created nothing ($n)" [ ! -e "$work/x$n" ]
done
check "injection message as plain words" grep -qxF "call <Oskerin> <a;> <touch> <$work/x1> <\$(touch> <$work/x2)> <\`touch> <$work/x3\`> <|> <touch> <$work/x4> <&&> <touch> <$work/x5>" "$work/rec1"

# A message of 4096 bytes: the command is cut to 4095 characters.
long=$(head -c 4096 /dev/zero | tr '\0' y)
send_until "$long" "<yyyy"
check "long message delivered" [ $? = 0 ]
check "long message cut" grep -qx "call <Oskerin> <$(head -c 4067 /dev/zero | tr '\0' y)>" "$work/rec1"
finish
