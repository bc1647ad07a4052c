#!/bin/bash
# What a host sees inside the launcher, and that the machine's own files are
# the same afterwards. Outside: starts hosts (explicit settings and defaults).
# With --inside: runs in the host and checks what it sees.
source "$(dirname "$0")/common.sh"

board_nodes="i2c-0 i2c-1 fb0 fb1 fb3 cec gpioint vercheck"
font=/usr/share/fonts/truetype/freefont/FreeMono.ttf

inside() {
  local host=$1 mac=$2 addr=$3 board=$4 work=$5 extra=$6 n d l
  check "MAC of eth0" [ "$(cat /sys/class/net/eth0/address)" = "$mac" ]
  check "address of eth0" grep -q "inet $addr " <<<"$(ip -4 -o addr show dev eth0)"
  l=$(ip -o link show dev eth0)
  check "eth0 up with carrier and multicast" \
    grep -q '<BROADCAST,MULTICAST,UP,LOWER_UP>' <<<"$l"
  check "multicast route via eth0" grep -q 'dev eth0' <<<"$(ip route show 224.0.0.0/4)"
  check "lo up" grep -q 'UP' <<<"$(ip -o link show dev lo)"
  check "host name" [ "$(hostname)" = "$host" ]
  check "/etc/hostname" [ "$(cat /etc/hostname)" = "$host" ]

  check "/usr/local/etc empty" [ -z "$(ls -A /usr/local/etc)" ]
  # Every folder the programs write is writable; the marker must not reach
  # the machine's own folders (checked outside).
  for d in /usr/local/etc /var/run /var/tmpfs /mnt /usr/local/share /dev; do
    check "$d writable" touch "$d/kivhost-test-marker"
  done
  check "/mnt floor" [ "$(findmnt -n -o SOURCE /mnt)" = kivfloor ]
  check "/sbin/mount.exfat" [ -x /sbin/mount.exfat ]
  echo changed >/etc/hostname

  for n in $board_nodes; do
    check "/dev/$n is a writable file" eval '[ -f "/dev/$n" ] && [ -w "/dev/$n" ]'
  done
  check "/dev/keysint is a FIFO" [ -p /dev/keysint ]
  if exec 3<>/dev/keysint; then
    echo key >&3
    read -r -t 5 l <&3
    check "/dev/keysint passes data" [ "$l" = key ]
    exec 3>&-
  fi
  check "/dev/null" [ -c /dev/null ]
  check "/dev/urandom reads" [ "$(head -c 16 /dev/urandom | wc -c)" = 16 ]
  check "/dev/stdout" [ -e /dev/stdout ]
  # A pty of our own devpts instance: the first one is number 0.
  if exec 4<>/dev/ptmx; then
    check "private pts" [ -c /dev/pts/0 ]
    exec 4>&-
  else
    fail "/dev/ptmx opens"
  fi
  check "/dev/shm writable" touch /dev/shm/kivhost-test
  check "font" cmp -s /usr/share/fonts/FreeMono.ttf "$font"

  check "KIV_BOARD set" [ -n "${KIV_BOARD:-}" ]
  if [ "$board" = default ]; then
    check "default board file exists" [ -f "$KIV_BOARD" ]
    echo "$KIV_BOARD" >"$work/board-path"
  else
    check "KIV_BOARD is the given file" [ "$KIV_BOARD" = "$board" ]
  fi

  if [ "$extra" = yes ]; then
    check "--bind file" [ "$(cat /usr/local/bin/kivtool)" = tool ]
    # The bind point was made in a copy of /usr/local/bin that keeps its files.
    while IFS= read -r n; do
      [ -z "$n" ] || [ -e "/usr/local/bin/$n" ] || [ -L "/usr/local/bin/$n" ] ||
        fail "/usr/local/bin/$n kept"
    done <"$work/usrlocalbin"
    check "--tmpfs folder writable" touch /usr/local/map/kivhost-test-marker
    check "/usr/local/etc still private" [ -e /usr/local/etc/kivhost-test-marker ]
  fi
  finish
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
fi

# The machine's own view of the places a host covers.
snapshot() {
  md5sum /etc/hostname
  ls -lA --time-style=+%s /usr/local/etc /usr/local/bin /usr/local/share /usr/local \
    /usr/share/fonts
  ls -A /mnt
  ls -d /var/tmpfs /usr/local/map 2>&1
  ls -d /dev/kivhost-test-marker /dev/keysint /dev/i2c-0 /dev/fb3 /run/kivhost-test-marker 2>&1
}

work=$(mktemp -d /tmp/kivtest-host.XXXXXX)
trap 'rm -rf "$work"' EXIT
before=$(snapshot)
ls -A /usr/local/bin >"$work/usrlocalbin"
echo tool >"$work/tool"
: >"$work/board"

# Explicit settings, with an extra bind and tmpfs that need new mount points.
"$kivhost" --hostname enc-7 --mac 02:12:34:56:78:9a --addr 192.168.5.7/16 \
  --board "$work/board" --bind "$work/tool:/usr/local/bin/kivtool" --tmpfs /usr/local/map \
  -- "$0" --inside enc-7 02:12:34:56:78:9a 192.168.5.7/16 "$work/board" "$work" yes ||
  fail "host with explicit settings"
# Defaults: the MAC follows the default address; a private board file.
"$kivhost" -- "$0" --inside kivhost 02:00:0a:00:00:02 10.0.0.2/24 default "$work" no ||
  fail "host with defaults"

# A running host entered from outside (--pidfile, --enter): its files, host
# name, board, loopback and the caller's working folder.
: >"$work/board2"
"$kivhost" --hostname ent-1 --board "$work/board2" --pidfile "$work/pid" -- bash -c '
  echo hi >/usr/local/etc/x
  socat -u UDP4-RECV:1234,bind=127.0.0.1 CREATE:/var/tmpfs/got &
  until [ -e /var/tmpfs/stop ]; do sleep 0.1; done' &
host=$!
check "--pidfile written" wait_file "$work/pid" 300
enter() { (cd "$work" && "$kivhost" --enter "$work/pid" -- "$@"); }
check "--enter: the host's files" [ "$(enter cat /usr/local/etc/x)" = hi ]
check "--enter: host name" [ "$(enter hostname)" = ent-1 ]
check "--enter: board" [ "$(enter sh -c 'echo "$KIV_BOARD"')" = "$work/board2" ]
check "--enter: working folder" [ "$(enter pwd)" = "$work" ]
# A datagram each round until the host's listener has written one: on a
# loaded machine one may arrive after the look that missed it, so the file
# then holds the text more than once.
for _ in $(polls 300); do
  enter sh -c 'printf datagram | socat -u - UDP4-SENDTO:127.0.0.1:1234' 2>/dev/null
  [[ "$(enter cat /var/tmpfs/got 2>/dev/null)" =~ ^(datagram)+$ ]] && break
  sleep 0.1
done
check "--enter: the host's 127.0.0.1 ($(enter cat /var/tmpfs/got 2>/dev/null))" \
  eval '[[ "$(enter cat /var/tmpfs/got)" =~ ^(datagram)+$ ]]'
check "--enter: the machine's own folder untouched" [ ! -e /usr/local/etc/x ]
enter touch /var/tmpfs/stop
wait $host
check "entered host ends with status 0" [ $? = 0 ]
"$kivhost" --enter "$work/pid" -- true 2>/dev/null
check "--enter of an ended host refused (status 125)" [ $? = 125 ]

after=$(snapshot)
check "machine's files unchanged" [ "$before" = "$after" ]
[ "$before" = "$after" ] || diff <(echo "$before") <(echo "$after") >&2
if [ -s "$work/board-path" ]; then
  check "private board folder removed" [ ! -e "$(dirname "$(cat "$work/board-path")")" ]
else
  fail "default board path reported"
fi
check "given board file kept" [ -f "$work/board" ]
finish
