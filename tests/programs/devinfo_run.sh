#!/bin/bash
# devinfo on sandboxed hosts: defaults without a parameter file, values and
# words of a given file, the host's address, MAC and default route, and the
# version line. Argument: the devinfo program.
source "$(dirname "$0")/../sandbox/common.sh"
devinfo=$1
work=$(mktemp -d /tmp/kivtest-devinfo.XXXXXX)
trap 'rm -rf "$work"' EXIT

# run_host VERSION-FILE [PARAM-FILE] -- shell commands: devinfo's output.
run_host() {
  local version=$1 binds=(--bind "$1:/etc/version")
  shift
  if [ "$1" != -- ]; then
    binds+=(--bind "$1:/usr/local/etc/param.xml")
    shift
  fi
  shift
  "$kivhost" --addr 10.0.0.2/24 "${binds[@]}" -- bash -c "$*"
}

: >"$work/empty"
defaults='0 false 0 false 0 false 0 false 0 false 0 false 0 false 0 false 0 false true HDMI1 vbr 10000 20000 0 40 25 25 60 60 raw autoip'
host='10.0.0.2 255.255.255.0 02:00:0a:00:00:02'
expect="$defaults $host false hp
unknown"
got=$(run_host "$work/empty" -- "$devinfo")
check "defaults, no gateway, no version: <$got>" [ "$got" = "$expect" ]

# A blank value vanishes, a value with a blank makes two words, "y" and "n"
# words become true and false, except where the line feed joins value 36
# and the version's first word.
cat >"$work/param.xml" <<'XML'
<CONFIGURATION>
  <CHANNEL_1>
    <PARAM NAME="mic_0_volume" TYPE="string"><![CDATA[ ]]></PARAM>
    <PARAM NAME="mic_0_mute" TYPE="string">y</PARAM>
    <PARAM NAME="source_select" TYPE="string">HDMI  2</PARAM>
    <PARAM NAME="ip_mode" TYPE="string">static</PARAM>
    <PARAM NAME="venc_h264_profile" TYPE="string">y</PARAM>
  </CHANNEL_1>
</CONFIGURATION>
XML
printf 'build 42\ny KIV   2.1 n x\n' >"$work/version"
expect="true 0 false 0 false 0 false 0 false 0 false 0 false 0 false 0 false true HDMI 2 vbr 10000 20000 0 40 25 25 60 60 raw static $host 10.0.0.1 y
y KIV 2.1 false x"
got=$(run_host "$work/version" "$work/param.xml" -- ip route add default via 10.0.0.1 '&&' "$devinfo")
check "values, words and gateway: <$got>" [ "$got" = "$expect" ]
# The text ends with the version's own line feed and the one puts() adds.
run_host "$work/version" -- "$devinfo" >"$work/raw"
check "ends in two line feeds" [ "$(tail -c 2 "$work/raw" | od -An -c | tr -d ' ')" = '\n\n' ]

# Without an IPv4 address besides lo, the interface values are unknown.
got=$(run_host "$work/empty" -- ip addr flush dev eth0 '&&' "$devinfo")
check "no interface: <$got>" [ "$got" = "$defaults unknown unknown unknown false hp
unknown" ]
finish
