#!/bin/bash
# devinfo on a sandboxed host: defaults without a parameter file, values and
# words of a given file, the host's address, MAC and default route, and the
# version line. Argument: the devinfo program. One host runs every case in
# turn (a host start that binds a file into /etc is slow on a loaded
# machine); the version file is rewritten in place under its bind.
source "$(dirname "$0")/../sandbox/common.sh"
devinfo=$1

if [ "${2:-}" = --inside ]; then
  work=$3
  : >"$work/version"
  defaults='0 false 0 false 0 false 0 false 0 false 0 false 0 false 0 false 0 false true HDMI1 vbr 10000 20000 0 40 25 25 60 60 raw autoip'
  host='10.0.0.2 255.255.255.0 02:00:0a:00:00:02'
  expect="$defaults $host false hp
unknown"
  got=$("$devinfo")
  check "defaults, no gateway, no version: <$got>" [ "$got" = "$expect" ]

  # The text ends with the version's own line feed and the one puts() adds.
  printf 'build 42\ny KIV   2.1 n x\n' >"$work/version"
  "$devinfo" >"$work/raw"
  check "ends in two line feeds" [ "$(tail -c 2 "$work/raw" | od -An -c | tr -d ' ')" = '\n\n' ]

  # A blank value vanishes, a value with a blank makes two words, "y" and "n"
  # words become true and false, except where the line feed joins value 36
  # and the version's first word.
  cat >/usr/local/etc/param.xml <<'XML'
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
  ip route add default via 10.0.0.1
  expect="true 0 false 0 false 0 false 0 false 0 false 0 false 0 false 0 false true HDMI 2 vbr 10000 20000 0 40 25 25 60 60 raw static $host 10.0.0.1 y
y KIV 2.1 false x"
  got=$("$devinfo")
  check "values, words and gateway: <$got>" [ "$got" = "$expect" ]

  # Without an IPv4 address besides lo, the interface values are unknown.
  rm /usr/local/etc/param.xml
  : >"$work/version"
  ip addr flush dev eth0
  got=$("$devinfo")
  check "no interface: <$got>" [ "$got" = "$defaults unknown unknown unknown false hp
unknown" ]
  finish
fi

work=$(mktemp -d /tmp/kivtest-devinfo.XXXXXX)
trap 'rm -rf "$work"' EXIT
: >"$work/version"
"$kivhost" --addr 10.0.0.2/24 --bind "$work/version:/etc/version" -- "$0" "$devinfo" --inside "$work" ||
  fail "devinfo host"
finish
