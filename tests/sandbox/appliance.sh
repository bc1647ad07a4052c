# shellcheck shell=bash
# The appliance scenarios' helpers: what a test does inside an appliance
# host (its log, its settings and status files, its local ports). A scenario
# sources this file (it brings tests/sandbox/common.sh along) and starts its
# hosts with `in_host`, which runs the scenario script again inside the host;
# there `host_main`, placed after the script's own functions, runs the host's
# part and ends. So a host has this file, the script's functions and its
# variables without any list of names to hand over.
#
# The helpers read a few variables the scenario sets: $applog (the program's
# log, for wait_log and count_log) and $results (the host's result file, for
# result and so for step).

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The scenario and its arguments, to start it again inside a host.
scenario=$(realpath "$0")
scenario_args=("$@")

# in_host COMMAND KIVHOST-OPTION...: a sandboxed host with these options
# that runs COMMAND (the scenario's functions, as one shell command line).
# The host runs $host_script when set (a sourced file of host functions
# that calls host_main itself), else the scenario.
in_host() {
  local run=$1
  shift
  "$kivhost" "$@" -- env KIV_HOST_RUN="$run" bash "${host_script:-$scenario}" "${scenario_args[@]}"
}

# host_main: inside a host, runs its command and ends the script with its
# status; in the test itself, does nothing. The host's part runs without
# `set -e` and `set -u`, as a shell of its own would run it.
host_main() {
  [ -n "${KIV_HOST_RUN:-}" ] || return 0
  set +eu
  eval "$KIV_HOST_RUN"
  exit
}

# in_a_host: true inside a host that in_host started.
in_a_host() { [ -n "${KIV_HOST_RUN:-}" ]; }

# one_host_work NAME: a fresh work folder $work (exported, under /tmp),
# removed when the script ends unless KIV_KEEP_WORK is set; inside a host,
# the test's own.
one_host_work() {
  in_a_host && return 0
  export work
  work=$(mktemp -d "/tmp/kivtest-$1.XXXXXX")
  trap '[ -n "${KIV_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
}

# result LINE: one line "ok WHAT" or "FAIL WHAT" in the host's result file,
# read by the test once the host has ended; the same line with the script's
# seconds so far in the file's .times neighbour, to see which step took long.
result() {
  echo "$1" >>"$results"
  echo "$SECONDS $1" >>"${results%.result}.times"
}

# note TEXT: a line of the host's result file that the test prints as it
# is, among its checks (a figure to read, not a check).
note() { result "note $1"; }

# wait_log PATTERN [N] [TENTHS]: until N lines (default 1) of the program's
# log match, for at most TENTHS tenths of a second (default 600).
wait_log() { wait_for "$applog" "$1" "${2:-1}" "${3:-600}"; }
# count_log PATTERN: the lines of the program's log that match.
count_log() { grep -c -- "$1" "$applog"; }

# host_results RESULTS LAST: a host's steps (its result file) as the test's
# own checks: each that did not pass fails, and so does a host that stopped
# before the step matching LAST; its notes are printed as they are.
host_results() {
  local line
  while IFS= read -r line; do
    case $line in
    "ok "*) ;;
    "note "*) echo "${line#note }" ;;
    *) fail "${line#* }" ;;
    esac
  done <"$1"
  check "every step ran" grep -q "$2" "$1"
}
# switch_timer_out MS [PATTERN]: until MS milliseconds, and a second more
# for the timer's own task, have passed since the program's log last grew a
# line of a reconnect (PATTERN, default "serves reconnect."). A decoder
# forgets its pending switches MS ("vw_txtimeout") after the first
# reconnect while its timer is not running, not after the switch's own: a
# switch made after this has the whole time for its request and marked
# frame.
switch_timer_out() {
  local n last= since=0 now
  for _ in $(polls $((($1 + 1000) / 100 * 3))); do
    n=$(count_log "${2:-serves reconnect.}")
    now=$(date +%s%3N)
    [ "$n" = "$last" ] || { last=$n; since=$now; }
    [ $((now - since)) -ge $(($1 + 1000)) ] && return 0
    sleep 0.1
  done
  return 1
}

# xml_value KEY FILE: the value of the settings or status file's entry KEY.
xml_value() { sed -n "s|.*NAME=\"$1\" TYPE=\"[a-z]*\">\([^<]*\)<.*|\1|p" "$2" 2>/dev/null; }
# xml_edit KEY VALUE: the sed expression that sets entry KEY to VALUE.
xml_edit() { printf '%s' "s|\(NAME=\"$1\" TYPE=\"[a-z]*\">\)[^<]*<|\1$2<|"; }
status_key() { xml_value "$1" /var/tmpfs/device_info.xml; }
param_of() { xml_value "$1" /usr/local/etc/param.xml; }
# set_param KEY VALUE: the entry of the settings file, which the program
# reads again at the next event that reloads it.
set_param() { sed -i "$(xml_edit "$1" "$2")" /usr/local/etc/param.xml; }
# wait_key KEY VALUE: until the status file's entry KEY reads VALUE.
wait_key() {
  for _ in $(polls 300); do [ "$(status_key "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}

# udp_event TEXT: TEXT as one datagram to the local port (127.0.0.1:1234),
# from a socket of its own.
udp_event() { printf '%s' "$1" | socat -u - UDP4-SENDTO:127.0.0.1:1234; }
# fifo_event TEXT: TEXT to the event relay the host started on
# $work/events (see event_relay), which sends it from its one socket.
fifo_event() { printf '%s\n' "$1" >"$work/events"; }

# encrec_log_conf LOG: the programs log every line, message only, to LOG.
encrec_log_conf() {
  cat >/usr/local/etc/kivlog.conf <<CONF
log4cpp.rootCategory=DEBUG
log4cpp.category.CATEGORY=DEBUG, A1
log4cpp.appender.A1=FileAppender
log4cpp.appender.A1.fileName=$1
log4cpp.appender.A1.layout=PatternLayout
log4cpp.appender.A1.layout.ConversionPattern=%m%n
CONF
}

# listen_notices FILE: the port notices (127.0.0.1:1235) appended to FILE,
# one line each as they come; FILE.ready once the port is bound. Runs until
# killed.
listen_notices() {
  python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 1235))
open(sys.argv[1] + ".ready", "w").close()
with open(sys.argv[1], "a", buffering=1) as f:
    while True:
        f.write(s.recv(64).decode() + "\n")
' "$1"
}

# event_relay FIFO REPLIES: sends each line of FIFO (backslash escapes
# decoded) as one datagram to the local port, all from one socket, and
# appends anything that comes back to REPLIES. Runs until killed.
event_relay() {
  python3 -u -c '
import codecs, os, select, socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
fifo = os.open(sys.argv[1], os.O_RDWR)
pending = b""
with open(sys.argv[2], "a", buffering=1) as replies:
    while True:
        ready, _, _ = select.select([fifo, s], [], [])
        if s in ready:
            replies.write(repr(s.recv(4096)) + "\n")
        if fifo in ready:
            pending += os.read(fifo, 4096)
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                s.sendto(codecs.decode(line.decode(), "unicode_escape").encode(), ("127.0.0.1", 1234))
' "$1" "$2"
}

# stats: the reply to a query of UDP 10004, one line per item (nothing when
# no reply comes within 3 s times the wait scale).
stats() {
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(3 * int(sys.argv[1]))
s.sendto(b"?", ("127.0.0.1", 10004))
try:
    print(s.recv(4096).rstrip(b"\0").decode().replace("\r", ""), end="")
except OSError:
    pass' "$wait_scale"
}
# wait_stat LINE [TENTHS]: until the statistics reply holds LINE, polling
# for at most TENTHS tenths of a second (default 300).
wait_stat() {
  for _ in $(polls "${2:-300}"); do stats | grep -qx -- "$1" && return 0; sleep 0.1; done
  return 1
}

# ask TEXT: the reply of the local port (127.0.0.1:1234) to TEXT.
ask() {
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(60 * int(sys.argv[2]))
s.sendto(sys.argv[1].encode(), ("127.0.0.1", 1234))
print(s.recv(256).decode())' "$1" "$wait_scale"
}
# asks TEXT REPLY: a step that the local port answers TEXT with REPLY.
asks() {
  local got
  got=$(ask "$1")
  step "'$1' -> '$2' ($got)" [ "$got" = "$2" ]
}

# save NAME: output device 1's picture as $work/NAME.png.
save() { "$simctl" vo save 1 "$work/$1.png" >/dev/null 2>&1; }
